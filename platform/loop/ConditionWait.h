#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>

namespace Orvex {

// The wait/resume pair with which a run thread blocks while the main thread asks the user. wait()
// raises a counter and blocks while it is above zero; resume() lowers it and wakes the waiters. A
// resume that comes first is kept, so the matching wait returns at once; two waits need two resumes.
// A wait that times out or is cancelled takes its raise back. Timeouts are real time.
class ConditionWait {
public:
    enum class Result : uint8_t { Resumed, TimedOut, Cancelled };
    using Seconds = std::chrono::duration<double>;

    ConditionWait() = default;
    ConditionWait(const ConditionWait&) = delete;
    ConditionWait& operator=(const ConditionWait&) = delete;

    Result wait(std::optional<Seconds> timeout = std::nullopt);
    void resume();
    // Ends every wait under way and every later one with Cancelled.
    void cancel();
    bool isCancelled() const;
    // Waits not yet resumed (negative: resumes not yet waited for).
    int32_t count() const;

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_condition;
    int32_t m_count { 0 };
    bool m_isCancelled { false };
};

} // namespace Orvex
