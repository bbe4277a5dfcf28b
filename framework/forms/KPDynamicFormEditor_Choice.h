#pragma once

#include "forms/KPDynamicFormEditor_Base.h"
#include "ui/PickerView.h"

// A picker row ("choiceEditor", choice type 0): the label shows the picked choice's name; the row expands
// to show the wheel, and picking records the choice's value.
class KPPropertyEditor_ChoiceModel;

class KPDynamicFormEditor_Choice final : public KPDynamicFormEditor_Base, public Orvex::PickerViewDataSource, public Orvex::PickerViewDelegate {
    ORVEX_OBJECT(KPDynamicFormEditor_Choice, KPDynamicFormEditor_Base)
public:
    KPDynamicFormEditor_Choice();
    ~KPDynamicFormEditor_Choice() override;

    void toForm(KPDynamicFormEditor&, KPPropertyDescriptor&, Orvex::IndexPath) override;
    Orvex::PickerView& picker() { return *m_picker; }
    Orvex::Label& choiceLabel() { return *m_choiceLabel; }

    size_t numberOfComponentsInPickerView(Orvex::PickerView&) override { return 1; }
    size_t numberOfRowsInComponent(Orvex::PickerView&, size_t) override;
    Orvex::String titleForRow(Orvex::PickerView&, size_t row, size_t) override;
    void didSelectRow(Orvex::PickerView&, size_t row, size_t) override;

protected:
    void layoutSubviews() override;

private:
    KPPropertyEditor_ChoiceModel* model() const;

    Orvex::RefPtr<Orvex::Label> m_choiceLabel;
    Orvex::RefPtr<Orvex::PickerView> m_picker;
};
