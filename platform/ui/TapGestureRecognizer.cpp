#include "ui/TapGestureRecognizer.h"

#include "loop/RunLoop.h"
#include "runtime/ClassBuilder.h"
#include <cmath>

namespace Orvex {

ORVEX_DEFINE_CLASS_NAMED(TapGestureRecognizer, "UITapGestureRecognizer")

namespace {

constexpr double allowableMovement = 10;
// How long a multiple tap waits for the next one.
constexpr double tapInterval = 0.35;

} // namespace

TapGestureRecognizer::TapGestureRecognizer(Action action, int tapsRequired)
    : GestureRecognizer(std::move(action))
    , m_tapsRequired(std::max(1, tapsRequired))
{
}

void TapGestureRecognizer::touchesMoved(const Touch& touch)
{
    Point first = firstLocationInWindow();
    if (std::hypot(touch.locationInWindow.x - first.x, touch.locationInWindow.y - first.y) > allowableMovement)
        setState(State::Failed);
}

void TapGestureRecognizer::touchesEnded(const Touch& touch)
{
    // Taken before the tap is recognized, so that its targets read it.
    m_force = touch.force;
    if (state() != State::Possible)
        return;
    m_timer.invalidate();
    if (touch.tapCount >= m_tapsRequired) {
        setState(State::Ended);
        return;
    }
    // The timer lives in this recognizer, so it cannot outlive it.
    m_timer = RunLoop::main().scheduleTimer(std::chrono::duration<double>(tapInterval), false, [this] {
        if (state() == State::Possible)
            setState(State::Failed);
    });
}

} // namespace Orvex
