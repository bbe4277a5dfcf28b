/*
 * Joins the Timer handle, which ends its timer when destroyed or assigned over, to the state it
 * shares with the run loop. Invalidating marks the state first and then takes it out of the loop.
 */
#include "loop/Timer.h"

#include "loop/RunLoop.h"
#include "loop/TimerState.h"

namespace Orvex {

TimerState::TimerState(RunLoop& loop, std::chrono::steady_clock::duration interval, bool repeats,
    std::function<void()> callback, Value userInfo)
    : m_loop(&loop)
    , m_interval(interval)
    , m_repeats(repeats)
    , m_userInfo(std::move(userInfo))
    , m_callback(std::move(callback))
{
}

TimerState::~TimerState() = default;

// The exchange lets one caller alone get true, even when threads race. The callback is moved out
// under the lock and destroyed after it, since its destructor may run other code.
bool TimerState::markInvalid()
{
    if (!m_isValid.exchange(false, std::memory_order_acq_rel))
        return false;
    std::function<void()> dropped;
    {
        std::lock_guard lock(m_callbackMutex);
        dropped = std::move(m_callback);
    }
    return true;
}

// Returns a copy, so a callback that invalidates its own timer does not destroy the function being
// run.
std::function<void()> TimerState::callback() const
{
    std::lock_guard lock(m_callbackMutex);
    return m_callback;
}

Timer::Timer() = default;
Timer::Timer(RefPtr<TimerState> state) : m_state(std::move(state))
{
}
Timer::Timer(Timer&&) noexcept = default;

Timer& Timer::operator=(Timer&& other) noexcept
{
    if (this != &other) {
        invalidate();
        m_state = std::move(other.m_state);
    }
    return *this;
}

Timer::~Timer()
{
    invalidate();
}

void Timer::invalidate()
{
    if (m_state && m_state->markInvalid())
        m_state->loop().unscheduleTimer(*m_state);
}

bool Timer::isValid() const
{
    return m_state && m_state->isValid();
}

Value Timer::userInfo() const
{
    return m_state ? m_state->userInfo() : Value();
}

} // namespace Orvex
