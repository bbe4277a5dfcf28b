/*
 * Turns a touch's movements into a velocity and state changes. The start of a touch resets the
 * sample that the next move is measured against; each move computes the velocity from that sample,
 * replaces it, and then settles the state. The translation comes from the base class's locations
 * instead.
 */
#include "ui/PanGestureRecognizer.h"

#include "runtime/ClassBuilder.h"
#include "runtime/Clock.h"
#include "ui/View.h"
#include <cmath>

namespace Orvex {

ORVEX_DEFINE_CLASS_NAMED(PanGestureRecognizer, "UIPanGestureRecognizer")

PanGestureRecognizer::PanGestureRecognizer(Action action) : GestureRecognizer(std::move(action))
{
}

Point PanGestureRecognizer::translationInView(const View* view) const
{
    Point first = firstTouchLocationInView(view);
    Point last = locationInView(view);
    return { last.x - first.x, last.y - first.y };
}

Point PanGestureRecognizer::velocityInView(const View* view) const
{
    if (!view)
        return m_velocity;
    // Subtracting the converted origin drops the view's offset: in an unscaled view at (100, 50),
    // (30, 0) converts to (−70, −50) and the origin to (−100, −50), leaving (30, 0).
    Point origin = view->convertPointFromView({ 0, 0 }, nullptr);
    Point moved = view->convertPointFromView(m_velocity, nullptr);
    return { moved.x - origin.x, moved.y - origin.y };
}

void PanGestureRecognizer::touchesBegan(const Touch& touch)
{
    m_previous = touch.locationInWindow;
    m_previousTime = Clock::now().timeIntervalSinceReferenceDate();
    m_velocity = {};
}

void PanGestureRecognizer::touchesMoved(const Touch& touch)
{
    double now = Clock::now().timeIntervalSinceReferenceDate();
    double elapsed = now - m_previousTime;
    m_velocity = elapsed > 0 ? Point { (touch.locationInWindow.x - m_previous.x) / elapsed,
                                   (touch.locationInWindow.y - m_previous.y) / elapsed }
                             : Point {};
    m_previous = touch.locationInWindow;
    m_previousTime = now;
    if (state() == State::Possible) {
        Point first = firstLocationInWindow();
        Point last = lastLocationInWindow();
        if (std::hypot(last.x - first.x, last.y - first.y) >= 10)
            setState(State::Began);
        // Keeps the move that begins the pan from also being reported as a change.
        return;
    }
    if (hasRecognized())
        setState(State::Changed);
}

void PanGestureRecognizer::touchesEnded(const Touch&)
{
    setState(hasRecognized() ? State::Ended : State::Failed);
}

} // namespace Orvex
