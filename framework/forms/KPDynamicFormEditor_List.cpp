#include "forms/KPDynamicFormEditor_List.h"

#include "forms/KPDynamicFormEditor.h"
#include "runtime/Array.h"
#include "runtime/ClassBuilder.h"
#include "ui/Label.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPDynamicFormEditor_List)

KPDynamicFormEditor_List::KPDynamicFormEditor_List()
    : KPDynamicFormEditor_Base("listEditor")
    , m_countLabel(make<Label>())
{
    m_countLabel->setTextAlignment(TextAlignment::Right);
    contentView().addSubview(m_countLabel);
    setAccessoryType(AccessoryType::DisclosureIndicator);
}

KPDynamicFormEditor_List::~KPDynamicFormEditor_List() = default;

void KPDynamicFormEditor_List::toForm(KPDynamicFormEditor& editor, KPPropertyDescriptor& descriptor, IndexPath path)
{
    KPDynamicFormEditor_Base::toForm(editor, descriptor, path);
    Array* list = editor.propertyValue(descriptor).asArray();
    m_countLabel->setText(Value(static_cast<int64_t>(list ? list->count() : 0)).description());
}

void KPDynamicFormEditor_List::layoutSubviews()
{
    KPDynamicFormEditor_Base::layoutSubviews();
    m_countLabel->setFrame(valueFrame(16 + accessoryWidth()));
}
