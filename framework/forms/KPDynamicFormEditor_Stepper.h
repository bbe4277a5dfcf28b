#pragma once

#include "forms/KPDynamicFormEditor_Base.h"
namespace Orvex {
class Dictionary;
class Stepper;
}

// A stepper row ("stepperEditor"): the label shows the step's name from the editor's map, else the
// value in the editor's format, else its plain text.
class KPDynamicFormEditor_Stepper final : public KPDynamicFormEditor_Base {
    ORVEX_OBJECT(KPDynamicFormEditor_Stepper, KPDynamicFormEditor_Base)
public:
    KPDynamicFormEditor_Stepper();
    ~KPDynamicFormEditor_Stepper() override;

    void toForm(KPDynamicFormEditor&, KPPropertyDescriptor&, Orvex::IndexPath) override;
    void changePropertyValue(KPPropertyDescriptor&, const Orvex::Value&) override;
    Orvex::Stepper& stepper() { return *m_stepper; }
    Orvex::Label& valueLabel() { return *m_valueLabel; }

protected:
    void layoutSubviews() override;

private:
    void stepperChanged();
    void updateLabel();

    Orvex::RefPtr<Orvex::Label> m_valueLabel;
    Orvex::RefPtr<Orvex::Stepper> m_stepper;
    Orvex::RefPtr<Orvex::Dictionary> m_stepValueNamesMap;
    Orvex::String m_valueFormat;
};
