#pragma once

#include "core/RefPtr.h"
#include "runtime/Value.h"

namespace Orvex {

class TimerState;

// A timer scheduled on a run loop (RunLoop::scheduleTimer). The handle owns the timer: dropping it
// invalidates the timer, so a screen or service that keeps its timer in a member cannot be called
// after it is gone. A one-shot timer becomes invalid once it has fired.
class Timer {
public:
    Timer();
    Timer(Timer&&) noexcept;
    Timer& operator=(Timer&&) noexcept;
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;
    ~Timer();

    // Stops the timer; from any thread, also from its own callback. A fire already under way on the
    // loop's thread completes.
    void invalidate();
    bool isValid() const;
    // What the timer was scheduled with (nil when nothing was given).
    Value userInfo() const;

private:
    friend class RunLoop;
    explicit Timer(RefPtr<TimerState>);

    RefPtr<TimerState> m_state;
};

} // namespace Orvex
