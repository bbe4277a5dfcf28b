/*
 * Follows one touch from start to end and tells the registered targets about it. `m_isTracking`
 * links the touch methods: it is set only when an enabled control is touched, and without it the
 * later phases do nothing.
 */
#include "ui/Control.h"

#include "image/GraphicsContext.h"
#include "runtime/ClassBuilder.h"
#include "ui/Touch.h"

namespace Orvex {

ORVEX_DEFINE_CLASS_NAMED(Control, "UIControl", b.property<&Control::isEnabled, &Control::setEnabled>("enabled");
                         b.property<&Control::isSelected, &Control::setSelected>("selected"))

ControlState Control::state() const
{
    // The order is the priority: disabled hides highlighted, which hides selected.
    if (!m_isEnabled)
        return ControlState::Disabled;
    if (m_isHighlighted)
        return ControlState::Highlighted;
    return m_isSelected ? ControlState::Selected : ControlState::Normal;
}

void Control::addTarget(Action action, uint32_t events)
{
    if (action && events)
        m_targets.push_back({ std::move(action), events });
}

void Control::sendActionsForControlEvents(uint32_t events)
{
    RefPtr<Control> protect(this);
    // Iterates over a copy, because an action may add or remove targets; such changes count from
    // the next send.
    auto targets = m_targets;
    for (auto& target : targets) {
        // One shared bit is enough: a target for TouchDown and TouchCancel has the mask 257, and
        // 257 & 1 is nonzero.
        if (target.events & events)
            target.action(*this);
    }
}

void Control::touchesBegan(const Touch&)
{
    if (!m_isEnabled)
        return;
    m_isTracking = true;
    m_isHighlighted = true;
    sendActionsForControlEvents(ControlEvent::TouchDown);
}

void Control::touchesMoved(const Touch& touch)
{
    // Tracking goes on outside the bounds, so the highlight returns when the finger does.
    if (m_isTracking)
        m_isHighlighted = pointInside(touch.locationInView(this));
}

void Control::touchesEnded(const Touch& touch)
{
    if (!m_isTracking)
        return;
    // Cleared before sending, so targets that read `state` no longer see the control highlighted.
    m_isTracking = false;
    m_isHighlighted = false;
    Point location = touch.locationInView(this);
    if (!pointInside(location)) {
        sendActionsForControlEvents(ControlEvent::TouchUpOutside);
        return;
    }
    sendActionsForControlEvents(ControlEvent::TouchUpInside);
    tapped(location);
}

void Control::touchesCancelled(const Touch&)
{
    if (!m_isTracking)
        return;
    m_isTracking = false;
    m_isHighlighted = false;
    sendActionsForControlEvents(ControlEvent::TouchCancel);
}

void Control::drawTrack(GraphicsContext& context, Rect rect)
{
    context.setFillColor(*Color::create(0.46, 0.46, 0.5, 0.12));
    context.fillRoundedRect(rect, 8);
}

} // namespace Orvex
