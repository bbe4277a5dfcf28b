/*
 * Shows the chosen name of a choice property in a label, with a picker below it that is visible
 * only when the row is taller than 44 points. The row is the picker's data source and delegate and
 * answers from the property editor's choice model, where a picker row and a choice index are the
 * same number. Picking a row updates the label and records the matching value with the form.
 */
#include "forms/KPDynamicFormEditor_Choice.h"

#include "forms/KPDynamicFormEditor.h"
#include "forms/KPPropertyDescriptor.h"
#include "forms/KPPropertyEditor_Choice.h"
#include "forms/KPPropertyEditor_ChoiceModel.h"
#include "runtime/ClassBuilder.h"
#include "ui/Label.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPDynamicFormEditor_Choice)

KPDynamicFormEditor_Choice::KPDynamicFormEditor_Choice()
    : KPDynamicFormEditor_Base("choiceEditor")
    , m_choiceLabel(make<Label>())
    , m_picker(make<PickerView>())
{
    m_choiceLabel->setTextAlignment(TextAlignment::Right);
    m_picker->setDataSource(this);
    m_picker->setDelegate(this);
    // Keeps the picker, which starts at 44, from drawing over the rows below while the row is low.
    contentView().setClipsToBounds(true);
    contentView().addSubview(m_choiceLabel);
    contentView().addSubview(m_picker);
}

KPDynamicFormEditor_Choice::~KPDynamicFormEditor_Choice()
{
    // The picker is reference counted and can outlive the row, so it is made to forget the row
    // here.
    m_picker->setDataSource(nullptr);
    m_picker->setDelegate(nullptr);
}

KPPropertyEditor_ChoiceModel* KPDynamicFormEditor_Choice::model() const
{
    // Looked up anew on each call, so the answer follows the descriptor when the row is reused;
    // null without a descriptor, or with an editor of another class.
    auto* choice = propertyDescriptor() ? dynamic_cast<KPPropertyEditor_Choice*>(propertyDescriptor()->propertyEditor().get()) : nullptr;
    return choice ? choice->choiceModel().get() : nullptr;
}

void KPDynamicFormEditor_Choice::toForm(KPDynamicFormEditor& editor, KPPropertyDescriptor& descriptor, IndexPath path)
{
    KPDynamicFormEditor_Base::toForm(editor, descriptor, path);
    // Reloading comes after the base call, which sets the descriptor that model() reads, and
    // before selecting, so that the index is applied to this property's choices and not the
    // previous ones.
    m_picker->reloadAllComponents();
    KPPropertyEditor_ChoiceModel* choices = model();
    int32_t index = choices ? choices->choiceIndexForValue(editor.propertyValue(descriptor)) : -1;
    // A negative index means no model or no matching choice: the label is emptied and the picker's
    // selection is left alone.
    if (index >= 0) {
        m_picker->selectRow(static_cast<size_t>(index), 0, false);
        m_choiceLabel->setText(choices->choiceNameAtIndex(index));
    } else
        m_choiceLabel->setText(String::empty());
}

size_t KPDynamicFormEditor_Choice::numberOfRowsInComponent(PickerView&, size_t)
{
    KPPropertyEditor_ChoiceModel* choices = model();
    return choices ? choices->choiceCount() : 0;
}

String KPDynamicFormEditor_Choice::titleForRow(PickerView&, size_t row, size_t)
{
    KPPropertyEditor_ChoiceModel* choices = model();
    return choices ? choices->choiceNameAtIndex(static_cast<int32_t>(row)) : String();
}

void KPDynamicFormEditor_Choice::didSelectRow(PickerView&, size_t row, size_t)
{
    KPPropertyEditor_ChoiceModel* choices = model();
    if (!choices)
        return;
    m_choiceLabel->setText(choices->choiceNameAtIndex(static_cast<int32_t>(row)));
    record(choices->choiceValueAtIndex(static_cast<int32_t>(row)));
}

void KPDynamicFormEditor_Choice::layoutSubviews()
{
    KPDynamicFormEditor_Base::layoutSubviews();
    m_choiceLabel->setFrame(valueFrame());
    // The picker gets the height left under the top line: a row 260 high gives it 216, while one
    // of 44 gives 0 and hides it. The clamp keeps the frame's height from going negative in a
    // lower row.
    double below = bounds().size.height - 44;
    m_picker->setHidden(below < 1);
    m_picker->setFrame({ { 0, 44 }, { bounds().size.width, std::max(0.0, below) } });
}
