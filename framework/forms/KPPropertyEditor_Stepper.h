/*
 * Carries the settings of a numeric stepper for the row that shows it: limits, step, a format and
 * a map of names. The limits and the step are Values rather than doubles, so each can be nil,
 * which is how the default constructor leaves them. The setters store what they get without
 * comparing the numbers or announcing a change.
 */
#pragma once

#include "forms/KPPropertyEditor.h"

namespace Orvex {
class Dictionary;
}

// A stepper for numbers between two limits, shown with a format (or a name per step value).
class KPPropertyEditor_Stepper final : public KPPropertyEditor {
    ORVEX_OBJECT(KPPropertyEditor_Stepper, KPPropertyEditor)
public:
    KPPropertyEditor_Stepper();
    KPPropertyEditor_Stepper(double minValue, double maxValue, double stepValue);
    ~KPPropertyEditor_Stepper() override;

    static Orvex::RefPtr<KPPropertyEditor_Stepper> stepperWithMinValue(double minValue, double maxValue, double stepValue);
    static Orvex::RefPtr<KPPropertyEditor_Stepper> stepperWithMinValue(
        double minValue, double maxValue, double stepValue, Orvex::String valueFormat);

    const Orvex::Value& minValue() const { return m_minValue; }
    void setMinValue(Orvex::Value value) { m_minValue = std::move(value); }
    const Orvex::Value& maxValue() const { return m_maxValue; }
    void setMaxValue(Orvex::Value value) { m_maxValue = std::move(value); }
    const Orvex::Value& stepValue() const { return m_stepValue; }
    void setStepValue(Orvex::Value value) { m_stepValue = std::move(value); }
    const Orvex::String& valueFormat() const { return m_valueFormat; }
    void setValueFormat(Orvex::String format) { m_valueFormat = std::move(format); }
    // Step values (numbers) to the names shown for them.
    const Orvex::RefPtr<Orvex::Dictionary>& stepValueNamesMap() const { return m_stepValueNamesMap; }
    void setStepValueNamesMap(Orvex::RefPtr<Orvex::Dictionary>);

private:
    // Nil until set, which keeps an unset limit apart from a limit of 0.
    Orvex::Value m_minValue;
    Orvex::Value m_maxValue;
    Orvex::Value m_stepValue;
    Orvex::String m_valueFormat;
    // Null unless set; no constructor or factory fills it.
    Orvex::RefPtr<Orvex::Dictionary> m_stepValueNamesMap;
};
