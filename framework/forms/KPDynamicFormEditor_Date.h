#pragma once

#include "forms/KPDynamicFormEditor_Base.h"
#include "ui/DatePicker.h"
#include "forms/KPPropertyEditorDelegate.h"

namespace Orvex {
class Button;
}

// A date row ("dateEditor"): the label shows the value ("None" without one; a duration in count-down
// mode), the expanded row the picker, and the clear button records none and collapses the row.
class KPDynamicFormEditor_Date final : public KPDynamicFormEditor_Base, public KPPropertyEditorDelegate {
    ORVEX_OBJECT(KPDynamicFormEditor_Date, KPDynamicFormEditor_Base)
public:
    KPDynamicFormEditor_Date();
    ~KPDynamicFormEditor_Date() override;

    void toForm(KPDynamicFormEditor&, KPPropertyDescriptor&, Orvex::IndexPath) override;
    void fromForm(KPDynamicFormEditor&, KPPropertyDescriptor&) override;
    Orvex::DatePicker& picker() { return *m_picker; }
    Orvex::Label& dateLabel() { return *m_dateLabel; }
    void clear();
    // The text of a value in a picker mode.
    static Orvex::String formattedValue(const Orvex::Value&, int64_t datePickerMode);

    void propertyEditorButtonTapped(KPPropertyEditor&, Orvex::Object*, KPPropertyDescriptor&, Orvex::Object*) override { }
    void propertyEditorPropertyValueChanged(KPPropertyEditor&, KPPropertyDescriptor&, const Orvex::Value&, Orvex::Object*) override { }
    void propertyEditorPropertyChanged(KPPropertyEditor&, const Orvex::String& key, const Orvex::Value&) override;

protected:
    void layoutSubviews() override;

private:
    void pickerChanged();
    void takePickerValue();
    int64_t mode() const;

    Orvex::RefPtr<Orvex::Label> m_dateLabel;
    Orvex::RefPtr<Orvex::DatePicker> m_picker;
    Orvex::RefPtr<Orvex::Button> m_clearButton;
    Orvex::Value m_value;
};
