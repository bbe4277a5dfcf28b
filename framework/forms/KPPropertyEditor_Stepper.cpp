/*
 * Creates steppers from numeric limits and a step, optionally with a display format. The three
 * numbers are stored as given, with no check that the minimum lies below the maximum or that the
 * step is positive.
 */
#include "forms/KPPropertyEditor_Stepper.h"

#include "runtime/ClassBuilder.h"
#include "runtime/Dictionary.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPPropertyEditor_Stepper)

KPPropertyEditor_Stepper::KPPropertyEditor_Stepper() = default;

KPPropertyEditor_Stepper::KPPropertyEditor_Stepper(double minValue, double maxValue, double stepValue)
    : m_minValue(minValue)
    , m_maxValue(maxValue)
    , m_stepValue(stepValue)
{
}

KPPropertyEditor_Stepper::~KPPropertyEditor_Stepper() = default;

RefPtr<KPPropertyEditor_Stepper> KPPropertyEditor_Stepper::stepperWithMinValue(double minValue, double maxValue, double stepValue)
{
    return make<KPPropertyEditor_Stepper>(minValue, maxValue, stepValue);
}

RefPtr<KPPropertyEditor_Stepper> KPPropertyEditor_Stepper::stepperWithMinValue(
    double minValue, double maxValue, double stepValue, String valueFormat)
{
    // Built through the shorter overload and then given its format, since no constructor takes
    // one.
    auto editor = stepperWithMinValue(minValue, maxValue, stepValue);
    editor->m_valueFormat = std::move(valueFormat);
    return editor;
}

void KPPropertyEditor_Stepper::setStepValueNamesMap(RefPtr<Dictionary> names)
{
    m_stepValueNamesMap = std::move(names);
}
