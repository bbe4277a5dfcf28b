#pragma once

// Private to the run loop and its timer handles.

#include "core/RefCounted.h"
#include "runtime/Value.h"
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>

namespace Orvex {

class RunLoop;

class TimerState final : public RefCounted<TimerState> {
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    TimerState(RunLoop& loop, std::chrono::steady_clock::duration interval, bool repeats,
        std::function<void()> callback, Value userInfo);
    ~TimerState();

    RunLoop& loop() const { return *m_loop; }
    std::chrono::steady_clock::duration interval() const { return m_interval; }
    bool repeats() const { return m_repeats; }
    const Value& userInfo() const { return m_userInfo; }
    bool isValid() const { return m_isValid.load(std::memory_order_acquire); }

    // Clears the valid flag and drops the callback; answers whether the timer was valid.
    bool markInvalid();
    // A copy, so that the callback may invalidate or drop its own timer while it runs.
    std::function<void()> callback() const;

    // Guarded by the loop's lock.
    TimePoint fireTime;
    uint64_t sequence { 0 };
    bool isScheduled { false };

private:
    RefPtr<RunLoop> m_loop;
    std::chrono::steady_clock::duration m_interval;
    bool m_repeats;
    Value m_userInfo;
    std::atomic<bool> m_isValid { true };
    mutable std::mutex m_callbackMutex;
    std::function<void()> m_callback;
};

} // namespace Orvex
