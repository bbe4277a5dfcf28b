/*
 * Recognizes a press held in place by setting a one-shot timer against the touches: if it fires
 * first the gesture begins, and if the touch strays, lifts or is cancelled first it fails. Later
 * moves are reported as changes.
 */
#include "ui/LongPressGestureRecognizer.h"

#include "loop/RunLoop.h"
#include "runtime/ClassBuilder.h"
#include <cmath>

namespace Orvex {

ORVEX_DEFINE_CLASS_NAMED(LongPressGestureRecognizer, "UILongPressGestureRecognizer")

LongPressGestureRecognizer::LongPressGestureRecognizer(Action action) : GestureRecognizer(std::move(action))
{
}

void LongPressGestureRecognizer::touchesBegan(const Touch&)
{
    // The timer lives in this recognizer, so it cannot outlive it.
    m_timer = RunLoop::main().scheduleTimer(std::chrono::duration<double>(m_duration), false, [this] {
        if (state() == State::Possible)
            setState(State::Began);
    });
}

void LongPressGestureRecognizer::touchesMoved(const Touch& touch)
{
    if (state() == State::Possible) {
        Point first = firstLocationInWindow();
        // Measured in a straight line from the first touch: 6 across and 8 down make exactly 10
        // and still hold.
        if (std::hypot(touch.locationInWindow.x - first.x, touch.locationInWindow.y - first.y) > 10) {
            m_timer.invalidate();
            setState(State::Failed);
        }
        return;
    }
    if (hasRecognized())
        setState(State::Changed);
}

void LongPressGestureRecognizer::touchesEnded(const Touch&)
{
    // Stopped first, so that the timer cannot begin a gesture after the touch has lifted.
    m_timer.invalidate();
    setState(hasRecognized() ? State::Ended : State::Failed);
}

void LongPressGestureRecognizer::touchesCancelled(const Touch& touch)
{
    m_timer.invalidate();
    GestureRecognizer::touchesCancelled(touch);
}

} // namespace Orvex
