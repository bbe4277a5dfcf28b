/*
 * Draws a minus and a plus sign and turns a tap on either half into one step of a bounded value.
 * Each limit setter pushes the other limit along when they would cross, because std::clamp needs
 * the minimum at or below the maximum, and then clamps the value again. Only a tap sends
 * ValueChanged.
 */
#include "ui/Stepper.h"

#include "image/GraphicsContext.h"
#include "runtime/ClassBuilder.h"
#include <algorithm>

namespace Orvex {

ORVEX_DEFINE_CLASS_NAMED(Stepper, "UIStepper", b.property<&Stepper::value, &Stepper::setValue>("value"))

Stepper::Stepper() : Control(Rect { {}, { 94, 29 } })
{
}

void Stepper::setValue(double value)
{
    m_value = std::clamp(value, m_minimum, m_maximum);
}

void Stepper::setMinimumValue(double minimum)
{
    m_minimum = minimum;
    // Raising the minimum to 150 over a maximum of 100 moves the maximum to 150 as well.
    m_maximum = std::max(m_maximum, minimum);
    setValue(m_value);
}

void Stepper::setMaximumValue(double maximum)
{
    m_maximum = maximum;
    m_minimum = std::min(m_minimum, maximum);
    setValue(m_value);
}

void Stepper::setStepValue(double step)
{
    if (step > 0)
        m_step = step;
}

void Stepper::tapped(Point point)
{
    bool up = point.x >= bounds().origin.x + bounds().size.width / 2;
    double next = m_value + (up ? m_step : -m_step);
    // Wrapping lands on the opposite limit and drops the excess: with limits 0 and 100, 90 plus a
    // step of 30 gives 0, not 20.
    if (m_wraps && next > m_maximum)
        next = m_minimum;
    else if (m_wraps && next < m_minimum)
        next = m_maximum;
    next = std::clamp(next, m_minimum, m_maximum);
    // At a limit without wrapping the tap changes nothing, so no event is sent.
    if (next == m_value)
        return;
    m_value = next;
    sendActionsForControlEvents(ControlEvent::ValueChanged);
}

void Stepper::drawRect(GraphicsContext& context, Rect rect)
{
    drawTrack(context, rect);
    auto color = tintColor();
    context.setStrokeColor(*color);
    context.setLineWidth(2);
    double middleY = rect.origin.y + rect.size.height / 2;
    // The signs are centred at one and three quarters of the width: 23.5 and 70.5 for 94.
    double quarter = rect.size.width / 4;
    context.beginPath();
    context.moveTo({ rect.origin.x + quarter - 6, middleY });
    context.lineTo({ rect.origin.x + quarter + 6, middleY });
    context.moveTo({ rect.origin.x + 3 * quarter - 6, middleY });
    context.lineTo({ rect.origin.x + 3 * quarter + 6, middleY });
    context.moveTo({ rect.origin.x + 3 * quarter, middleY - 6 });
    context.lineTo({ rect.origin.x + 3 * quarter, middleY + 6 });
    context.strokePath();
}

} // namespace Orvex
