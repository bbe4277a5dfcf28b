/*
 * Runs the state machine that gesture recognizers share: touches come in through handleTouch, the
 * handlers answer with setState, and setState runs the actions. Recognizers linked by
 * requireGestureRecognizerToFail settle their order in setState too: an end that must wait is kept
 * in m_pendingEnd until otherFailed tries it again or otherRecognized drops it. The waiting side
 * holds the other strongly and is pointed back to weakly, so one link makes no ownership cycle.
 */
#include "ui/GestureRecognizer.h"

#include "runtime/ClassBuilder.h"
#include "ui/View.h"
#include <algorithm>

namespace Orvex {

ORVEX_DEFINE_CLASS_NAMED(GestureRecognizer, "UIGestureRecognizer")

GestureRecognizer::GestureRecognizer(Action action)
{
    if (action)
        m_actions.push_back(std::move(action));
}

GestureRecognizer::~GestureRecognizer() = default;

void GestureRecognizer::setEnabled(bool enabled)
{
    if (enabled == m_isEnabled)
        return;
    m_isEnabled = enabled;
    if (enabled)
        return;
    // A disabled recognizer sees no touches, so nothing would reset it before its next gesture.
    RefPtr<GestureRecognizer> protect(this);
    // A waiting end is dropped without running its actions, because its state is still Possible.
    m_pendingEnd = false;
    if (m_state == State::Began || m_state == State::Changed)
        setState(State::Cancelled);
    m_state = State::Possible;
}

RefPtr<View> GestureRecognizer::view() const
{
    return m_view.strongRef();
}

void GestureRecognizer::addTarget(Action action)
{
    if (action)
        m_actions.push_back(std::move(action));
}

void GestureRecognizer::requireGestureRecognizerToFail(const RefPtr<GestureRecognizer>& other)
{
    if (!other || other.get() == this)
        return;
    m_mustFail.push_back(other);
    other->m_waitingForMe.push_back(this);
}

Point GestureRecognizer::locationInView(const View* view) const
{
    return view ? view->convertPointFromView(m_last, nullptr) : m_last;
}

Point GestureRecognizer::firstTouchLocationInView(const View* view) const
{
    return view ? view->convertPointFromView(m_first, nullptr) : m_first;
}

void GestureRecognizer::handleTouch(const Touch& touch)
{
    if (!m_isEnabled)
        return;
    // An action run by a handler may release the last outside reference, so this one keeps the
    // object alive until the handler returns.
    RefPtr<GestureRecognizer> protect(this);
    if (touch.phase == TouchPhase::Began)
        m_first = touch.locationInWindow;
    m_last = touch.locationInWindow;
    switch (touch.phase) {
    case TouchPhase::Began:
        touchesBegan(touch);
        break;
    case TouchPhase::Moved:
    case TouchPhase::Stationary:
        touchesMoved(touch);
        break;
    case TouchPhase::Ended:
        touchesEnded(touch);
        break;
    case TouchPhase::Cancelled:
        touchesCancelled(touch);
        break;
    }
}

void GestureRecognizer::touchesCancelled(const Touch&)
{
    // A recognized gesture is cancelled and its actions hear of it; one still Possible fails
    // without a call, which lets those waiting for it go on.
    setState(hasRecognized() ? State::Cancelled : State::Failed);
}

void GestureRecognizer::reset()
{
    if (m_pendingEnd)
        return;
    m_state = State::Possible;
}

void GestureRecognizer::setState(State state)
{
    RefPtr<GestureRecognizer> protect(this);
    if (state == State::Began || state == State::Ended) {
        // Asked only on the way out of Possible, so a gesture that has begun is not asked again
        // when it ends.
        if (m_state == State::Possible && shouldBegin && !shouldBegin(*this))
            state = State::Failed;
        // One that must fail has recognized its gesture first: this one fails.
        if (m_state == State::Possible && std::any_of(m_mustFail.begin(), m_mustFail.end(), [](auto& other) { return other->hasRecognized(); }))
            state = State::Failed;
        // A disabled recognizer sees no touches and so can never fail: nothing waits for it.
        bool waiting = std::any_of(m_mustFail.begin(), m_mustFail.end(), [](auto& other) {
            return other->isEnabled() && (other->state() == State::Possible || other->isPending());
        });
        // An end straight from Possible is put off: m_state stays as it is and no action runs yet.
        if (state == State::Ended && m_state == State::Possible && waiting) {
            m_pendingEnd = true;
            return;
        }
    }
    // Set before the waiting recognizers are told, because their own setState reads this one's
    // state.
    m_state = state;
    if (state == State::Failed) {
        for (auto& weak : m_waitingForMe) {
            if (RefPtr<GestureRecognizer> other = weak.strongRef())
                other->otherFailed();
        }
        return;
    }
    if (state == State::Possible)
        return;
    if (state == State::Began || state == State::Ended) {
        for (auto& weak : m_waitingForMe) {
            if (RefPtr<GestureRecognizer> other = weak.strongRef())
                other->otherRecognized();
        }
    }
    fire();
}

void GestureRecognizer::fire()
{
    // Iterates over a copy, so an action may add targets without invalidating the loop.
    auto actions = m_actions;
    for (auto& action : actions)
        action(*this);
}

void GestureRecognizer::otherFailed()
{
    if (!m_pendingEnd)
        return;
    m_pendingEnd = false;
    m_state = State::Possible;
    // Repeats the checks: with two others to wait for, the first failure finds the second still
    // Possible and sets m_pendingEnd again, and the second failure lets the end through.
    setState(State::Ended);
}

void GestureRecognizer::otherRecognized()
{
    if (m_pendingEnd) {
        m_pendingEnd = false;
        m_state = State::Failed;
    }
}

} // namespace Orvex
