/*
 * Maps a touch's x position to a value and draws the value back as a thumb on a track. Touches go
 * through track(), which converts with valueAtPoint, stores with setValue and sends ValueChanged
 * only if the value differs. The setters keep the minimum from exceeding the maximum and the value
 * between them.
 */
#include "ui/Slider.h"

#include "image/GraphicsContext.h"
#include "runtime/ClassBuilder.h"
#include "ui/SystemColors.h"
#include "ui/Touch.h"
#include <algorithm>

namespace Orvex {

ORVEX_DEFINE_CLASS_NAMED(Slider, "UISlider", b.property<&Slider::value>("value"))

Slider::Slider() : Control(Rect { {}, { 118, 31 } })
{
}

void Slider::setValue(double value, bool)
{
    m_value = std::clamp(value, m_minimum, m_maximum);
    setNeedsDisplay();
}

void Slider::setMinimumValue(double minimum)
{
    m_minimum = minimum;
    // The maximum is raised before clamping because std::clamp needs ordered bounds: a minimum of
    // 5 on a 0 to 1 range makes all three 5.
    m_maximum = std::max(m_maximum, minimum);
    setValue(m_value);
}

void Slider::setMaximumValue(double maximum)
{
    m_maximum = maximum;
    m_minimum = std::min(m_minimum, maximum);
    setValue(m_value);
}

RefPtr<Color> Slider::minimumTrackTintColor() const
{
    return m_minimumTrackTintColor ? m_minimumTrackTintColor : tintColor();
}

double Slider::valueAtPoint(Point point) const
{
    // The thumb's centre travels the width less one thumb: 118 wide leaves 90, so x = 59 gives (59
    // - 14) / 90 = 0.5. The floor of 1 avoids dividing by zero.
    double usable = std::max(1.0, bounds().size.width - thumbSide);
    double fraction = std::clamp((point.x - bounds().origin.x - thumbSide / 2) / usable, 0.0, 1.0);
    return m_minimum + fraction * (m_maximum - m_minimum);
}

void Slider::track(const Touch& touch)
{
    if (!isEnabled())
        return;
    double next = valueAtPoint(touch.locationInView(this));
    // A drag past either end keeps giving the same clamped value, so it sends nothing more.
    if (next == m_value)
        return;
    setValue(next);
    sendActionsForControlEvents(ControlEvent::ValueChanged);
}

void Slider::touchesBegan(const Touch& touch)
{
    Control::touchesBegan(touch);
    track(touch);
}

void Slider::touchesMoved(const Touch& touch)
{
    Control::touchesMoved(touch);
    track(touch);
}

void Slider::drawRect(GraphicsContext& context, Rect rect)
{
    double middle = rect.origin.y + rect.size.height / 2;
    double range = m_maximum - m_minimum;
    // An empty range puts the thumb at the left end instead of dividing by zero.
    double fraction = range > 0 ? (m_value - m_minimum) / range : 0;
    double left = rect.origin.x + thumbSide / 2;
    double width = std::max(0.0, rect.size.width - thumbSide);
    double thumbX = left + fraction * width;
    context.setFillColor(*SystemColors::lightGray());
    context.addRoundedRect({ { left, middle - 2 }, { width, 4 } }, 2);
    context.fillPath();
    context.setFillColor(*minimumTrackTintColor());
    context.addRoundedRect({ { left, middle - 2 }, { thumbX - left, 4 } }, 2);
    context.fillPath();
    context.setFillColor(*SystemColors::white());
    context.addEllipse({ { thumbX - thumbSide / 2, middle - thumbSide / 2 }, { thumbSide, thumbSide } });
    context.fillPath();
    context.setStrokeColor(*SystemColors::lightGray());
    context.setLineWidth(0.5);
    context.addEllipse({ { thumbX - thumbSide / 2, middle - thumbSide / 2 }, { thumbSide, thumbSide } });
    context.strokePath();
}

} // namespace Orvex
