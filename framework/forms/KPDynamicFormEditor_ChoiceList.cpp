#include "forms/KPDynamicFormEditor_ChoiceList.h"

#include "forms/KPDynamicFormEditor.h"
#include "forms/KPPropertyDescriptor.h"
#include "forms/KPPropertyEditor_Choice.h"
#include "forms/KPPropertyEditor_ChoiceModel.h"
#include "runtime/ClassBuilder.h"
#include "ui/Label.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPDynamicFormEditor_ChoiceList)

KPDynamicFormEditor_ChoiceList::KPDynamicFormEditor_ChoiceList()
    : KPDynamicFormEditor_Base("choiceListEditor")
    , m_choiceLabel(make<Label>())
{
    m_choiceLabel->setTextAlignment(TextAlignment::Right);
    contentView().addSubview(m_choiceLabel);
    setAccessoryType(AccessoryType::DisclosureIndicator);
}

KPDynamicFormEditor_ChoiceList::~KPDynamicFormEditor_ChoiceList() = default;

void KPDynamicFormEditor_ChoiceList::toForm(KPDynamicFormEditor& editor, KPPropertyDescriptor& descriptor, IndexPath path)
{
    KPDynamicFormEditor_Base::toForm(editor, descriptor, path);
    auto* choice = dynamic_cast<KPPropertyEditor_Choice*>(descriptor.propertyEditor().get());
    KPPropertyEditor_ChoiceModel* model = choice ? choice->choiceModel().get() : nullptr;
    int32_t index = model ? model->choiceIndexForValue(editor.propertyValue(descriptor)) : -1;
    m_choiceLabel->setText(index >= 0 ? model->choiceNameAtIndex(index) : String::empty());
}

void KPDynamicFormEditor_ChoiceList::layoutSubviews()
{
    KPDynamicFormEditor_Base::layoutSubviews();
    m_choiceLabel->setFrame(valueFrame(16 + accessoryWidth()));
}
