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
#include "ui/TableView.h"
#include "utilities/KPChoice.h"
#include "viewers/KPDataDescriptor.h"
#include "viewers/KPListEditor.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPDynamicFormEditor_EmbeddedList)

namespace {

constexpr int64_t choiceDataType = 35;

} // namespace

KPDynamicFormEditor_EmbeddedList::KPDynamicFormEditor_EmbeddedList()
    : KPDynamicFormEditor_Base("embeddedListEditor")
    , m_addButton(make<Button>())
    , m_contentPanel(make<View>())
    , m_listEditor(KPListEditor::newInstance())
{
    m_addButton->setTitle("+");
    m_addButton->setAccessibilityIdentifier("btnAddElement");
    m_addButton->addTarget([weakSelf = WeakPtr<KPDynamicFormEditor_EmbeddedList>(this)](Control&) {
        if (RefPtr<KPDynamicFormEditor_EmbeddedList> self = weakSelf.strongRef())
            self->addElement();
    },
        ControlEvent::TouchUpInside);
    m_contentPanel->setClipsToBounds(true);
    contentView().addSubview(m_addButton);
    contentView().addSubview(m_contentPanel);
    m_listEditor->setEmbedded(true);
    m_listEditor->setDelegate(this);
    m_listEditor->setRightDetail(true);
    m_listEditor->view();
    m_listEditor->tableView().setRowHeight(32);
    m_listEditor->tableView().setEditing(true);
    m_contentPanel->addSubview(m_listEditor->view());
}

KPDynamicFormEditor_EmbeddedList::~KPDynamicFormEditor_EmbeddedList() = default;

void KPDynamicFormEditor_EmbeddedList::addElement()
{
    m_listEditor->addNewElement();
}

void KPDynamicFormEditor_EmbeddedList::toForm(KPDynamicFormEditor& editor, KPPropertyDescriptor& descriptor, IndexPath path)
{
    KPDynamicFormEditor_Base::toForm(editor, descriptor, path);
    if (m_listEditor->parentViewController().get() != &editor) {
        m_listEditor->removeFromParentViewController();
        editor.addChildViewController(m_listEditor);
    }
    KPPropertyEditor* kind = descriptor.propertyEditor().get();
    if (auto* embedded = dynamic_cast<KPPropertyEditor_EmbeddedList*>(kind)) {
        m_addButton->setHidden(false);
        m_listEditor->setDataType(embedded->dataType());
        if (embedded->dataType() != 0)
            m_listEditor->dataDescriptorForType(embedded->dataType());
        m_listEditor->setList(editor.propertyValue(descriptor).asArray());
    } else if (auto* choice = dynamic_cast<KPPropertyEditor_Choice*>(kind)) {
        m_listEditor->setDataType(choiceDataType);
        m_listEditor->dataDescriptorForType(choiceDataType);
        m_listEditor->setList(choice->choices().get());
        m_listEditor->tableView().setEditing(false);
        m_listEditor->setReadOnly(true);
        m_addButton->setHidden(true);
    } else {
        Log::write("Unsupported property editor: %@", { kind ? kind->classInfo().name() : String() });
        m_listEditor->setList(nullptr);
    }
    setNeedsLayout();
}

std::vector<String> KPDynamicFormEditor_EmbeddedList::shownItems() const
{
    std::vector<String> items;
    for (size_t row = 0; row < m_listEditor->list()->count(); ++row) {
        Value element = m_listEditor->list()->at(row);
        auto* choice = element.as<KPChoice>();
        items.push_back(choice ? choice->name() : m_listEditor->rowText(IndexPath { 0, row }).title);
    }
    return items;
}

void KPDynamicFormEditor_EmbeddedList::changePropertyValue(KPPropertyDescriptor&, const Value& value)
{
    RefPtr<Array> list = value.isArray() ? RefPtr<Array>(value.asArray()) : Array::create({ value });
    m_listEditor->setList(list.get());
    record(Value(list));
}

KPListEditorDelegate* KPDynamicFormEditor_EmbeddedList::passedOn() const
{
    KPPropertyDescriptor* descriptor = propertyDescriptor();
    KPPropertyEditor* kind = descriptor ? descriptor->propertyEditor().get() : nullptr;
    if (auto* embedded = dynamic_cast<KPPropertyEditor_EmbeddedList*>(kind))
        return dynamic_cast<KPListEditorDelegate*>(embedded->listEditorDelegate().get());
    if (auto* choice = dynamic_cast<KPPropertyEditor_Choice*>(kind))
        return dynamic_cast<KPListEditorDelegate*>(choice->listEditorDelegate().get());
    return nullptr;
}

void KPDynamicFormEditor_EmbeddedList::listEditorSelectionChanged(KPListEditor&, Array& selectedItems)
{
    KPPropertyDescriptor* descriptor = propertyDescriptor();
    if (!descriptor || !dynamic_cast<KPPropertyEditor_Choice*>(descriptor->propertyEditor().get()))
        return;
    auto values = Array::create();
    for (const Value& item : selectedItems.items()) {
        auto* choice = item.as<KPChoice>();
        if (!choice)
            continue;
        Value value = choice->value();
        bool named = value.isNil() || value.isNull() || value.description().isEmpty();
        values->append(named ? Value(choice->name()) : value);
    }
    record(Value(values));
}

void KPDynamicFormEditor_EmbeddedList::listEditorDirtyChanged(KPListEditor& listEditor, bool dirty)
{
    if (dirty)
        record(Value(listEditor.list()->copy()));
    if (auto* owner = passedOn())
        owner->listEditorDirtyChanged(listEditor, dirty);
}

void KPDynamicFormEditor_EmbeddedList::listEditorFinished(KPListEditor& listEditor, bool saved)
{
    if (auto* owner = passedOn())
        owner->listEditorFinished(listEditor, saved);
}

void KPDynamicFormEditor_EmbeddedList::listEditorWillStart(KPListEditor& listEditor)
{
    if (auto* owner = passedOn())
        owner->listEditorWillStart(listEditor);
}

void KPDynamicFormEditor_EmbeddedList::listEditorStarted(KPListEditor& listEditor)
{
    if (auto* owner = passedOn())
        owner->listEditorStarted(listEditor);
}

void KPDynamicFormEditor_EmbeddedList::listEditorEditWillStart(KPListEditor& listEditor, const Value& data, ViewController& screen, KPDataDescriptor& presenter)
{
    if (auto* owner = passedOn())
        owner->listEditorEditWillStart(listEditor, data, screen, presenter);
}

void KPDynamicFormEditor_EmbeddedList::layoutSubviews()
{
    KPDynamicFormEditor_Base::layoutSubviews();
    m_addButton->setFrame({ { bounds().size.width - 16 - 44, 0 }, { 44, 44 } });
    Rect panel { { 0, 44 }, { bounds().size.width, std::max(0.0, bounds().size.height - 44) } };
    m_contentPanel->setFrame(panel);
    m_listEditor->view()->setFrame({ {}, panel.size });
}
