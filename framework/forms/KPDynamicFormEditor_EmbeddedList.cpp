#include "forms/KPDynamicFormEditor_EmbeddedList.h"

#include "forms/KPDynamicFormEditor.h"
#include "forms/KPPropertyDescriptor.h"
#include "forms/KPPropertyEditor_Choice.h"
#include "forms/KPPropertyEditor_EmbeddedList.h"
#include "runtime/Array.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Log.h"
#include "ui/Button.h"
#include "ui/Label.h"
#include "utilities/KPChoice.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPDynamicFormEditor_EmbeddedList)

KPDynamicFormEditor_EmbeddedList::KPDynamicFormEditor_EmbeddedList()
    : KPDynamicFormEditor_Base("embeddedListEditor")
    , m_addButton(make<Button>())
    , m_contentPanel(make<View>())
{
    m_addButton->setTitle("+");
    m_contentPanel->setClipsToBounds(true);
    contentView().addSubview(m_addButton);
    contentView().addSubview(m_contentPanel);
}

KPDynamicFormEditor_EmbeddedList::~KPDynamicFormEditor_EmbeddedList() = default;

void KPDynamicFormEditor_EmbeddedList::toForm(KPDynamicFormEditor& editor, KPPropertyDescriptor& descriptor, IndexPath path)
{
    KPDynamicFormEditor_Base::toForm(editor, descriptor, path);
    KPPropertyEditor* kind = descriptor.propertyEditor().get();
    if (dynamic_cast<KPPropertyEditor_EmbeddedList*>(kind)) {
        m_addButton->setHidden(false);
        Value value = editor.propertyValue(descriptor);
        showItems(value.asArray());
    } else if (auto* choice = dynamic_cast<KPPropertyEditor_Choice*>(kind)) {
        m_addButton->setHidden(true);
        showItems(choice->choices().get());
    } else {
        Log::write("Unsupported property editor: %@", { kind ? kind->classInfo().name() : String() });
        showItems(nullptr);
    }
}

void KPDynamicFormEditor_EmbeddedList::changePropertyValue(KPPropertyDescriptor&, const Value& value)
{
    RefPtr<Array> list = value.isArray() ? RefPtr<Array>(value.asArray()) : Array::create({ value });
    showItems(list.get());
    record(Value(list));
}

void KPDynamicFormEditor_EmbeddedList::showItems(const Array* list)
{
    m_items.clear();
    for (const auto& subview : std::vector<RefPtr<View>>(m_contentPanel->subviews()))
        subview->removeFromSuperview();
    if (!list)
        return;
    for (const Value& element : *list) {
        auto* choice = element.as<KPChoice>();
        m_items.push_back(choice ? choice->name() : element.description());
        auto label = make<Label>();
        label->setText(m_items.back());
        label->setFont(Font::named("System", 15));
        m_contentPanel->addSubview(std::move(label));
    }
    setNeedsLayout();
}

void KPDynamicFormEditor_EmbeddedList::layoutSubviews()
{
    KPDynamicFormEditor_Base::layoutSubviews();
    m_addButton->setFrame({ { bounds().size.width - 16 - 44, 0 }, { 44, 44 } });
    m_contentPanel->setFrame({ { 0, 44 }, { bounds().size.width, std::max(0.0, bounds().size.height - 44) } });
    double y = 0;
    for (const auto& row : m_contentPanel->subviews()) {
        row->setFrame({ { 16, y }, { bounds().size.width - 32, 32 } });
        y += 32;
    }
}
