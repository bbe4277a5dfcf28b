#pragma once

#include "ui/Control.h"

namespace Orvex {

// Minus and plus buttons around a value ("UIStepper", 94 × 29 points): a tap on the left half takes a
// step off, on the right half adds one, within the limits (or around them when it wraps), and reports
// ValueChanged when the value changed.
class Stepper final : public Control {
    ORVEX_OBJECT(Stepper, Control)
public:
    Stepper();

    double value() const { return m_value; }
    // Kept within the limits.
    void setValue(double);
    double minimumValue() const { return m_minimum; }
    void setMinimumValue(double);
    double maximumValue() const { return m_maximum; }
    void setMaximumValue(double);
    double stepValue() const { return m_step; }
    // Steps that are not positive are ignored.
    void setStepValue(double step);
    bool wraps() const { return m_wraps; }
    void setWraps(bool wraps) { m_wraps = wraps; }

    Size sizeThatFits(Size) const override { return { 94, 29 }; }

protected:
    void tapped(Point) override;
    void drawRect(GraphicsContext&, Rect) override;

private:
    double m_value { 0 };
    double m_minimum { 0 };
    double m_maximum { 100 };
    double m_step { 1 };
    bool m_wraps { false };
};

} // namespace Orvex
