/*
 * Draws a two-state switch and flips it on a tap. The state is changed before the event is sent,
 * so handlers read the new value, while setting it in code sends none.
 */
#include "ui/Switch.h"

#include "image/GraphicsContext.h"
#include "runtime/ClassBuilder.h"

namespace Orvex {

ORVEX_DEFINE_CLASS_NAMED(Switch, "UISwitch", b.property<&Switch::isOn>("on"))

Switch::Switch() : Control(Rect { {}, { 51, 31 } })
{
}

RefPtr<Color> Switch::onTintColor() const
{
    return m_onTintColor ? m_onTintColor : Color::create(52 / 255.0, 199 / 255.0, 89 / 255.0);
}

String Switch::accessibilityLabel() const
{
    String label = View::accessibilityLabel();
    // An unset label falls back to the state, "1" or "0".
    return label.isNull() ? String(m_isOn ? "1" : "0") : label;
}

void Switch::tapped(Point)
{
    m_isOn = !m_isOn;
    sendActionsForControlEvents(ControlEvent::ValueChanged);
}

void Switch::drawRect(GraphicsContext& context, Rect rect)
{
    Rect track { rect.origin, { 51, 31 } };
    context.setFillColor(m_isOn ? *onTintColor() : *Color::create(0.47, 0.47, 0.5, 0.16));
    context.fillRoundedRect(track, 15.5);
    // The 27-point knob keeps a 2-point margin: on, it spans 22 to 49 of 51.
    double knobX = m_isOn ? track.origin.x + 22 : track.origin.x + 2;
    context.setFillColor(*Color::create(1, 1, 1));
    context.beginPath();
    context.addEllipse({ { knobX, track.origin.y + 2 }, { 27, 27 } });
    context.fillPath();
}

} // namespace Orvex
