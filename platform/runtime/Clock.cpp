/*
 * Answers wall-clock and monotonic time either from the system or from a pair of virtual values
 * that move together in advance(). One process-wide state holds both values, the mode flag and the
 * observers under a single mutex. now() and monotonicNow() take that mutex only when the flag
 * reads as virtual. Changes of time are made under it, and observers are called after its release.
 */
#include "runtime/Clock.h"

#include <atomic>
#include <mutex>
#include <vector>

namespace Orvex::Clock {

namespace {
struct State {
    std::mutex mutex;
    // Written under the mutex; read without it first, as most processes never leave the system's time
    // and some ask for it once an item of thousands.
    std::atomic<bool> isVirtual { false };
    Date virtualNow;
    std::chrono::steady_clock::time_point virtualMonotonic;
    std::vector<AdvanceObserver> observers;
};
State& state()
{
    static State instance;
    return instance;
}

void notifyObservers()
{
    // Called from a copy, outside the lock: the mutex is not recursive, so an observer that asks
    // for the time would otherwise deadlock.
    std::vector<AdvanceObserver> observers;
    {
        std::lock_guard lock(state().mutex);
        observers = state().observers;
    }
    for (auto observer : observers)
        observer();
}
} // namespace

Date now()
{
    auto& s = state();
    if (s.isVirtual.load(std::memory_order_acquire)) {
        std::lock_guard lock(s.mutex);
        // Tested again, as useSystemTime() may have run before the lock was taken; the system
        // clock then answers.
        if (s.isVirtual)
            return s.virtualNow;
    }
    using namespace std::chrono;
    double seconds = duration<double>(system_clock::now().time_since_epoch()).count();
    return Date::fromUnixTime(seconds);
}

std::chrono::steady_clock::time_point monotonicNow()
{
    auto& s = state();
    if (!s.isVirtual.load(std::memory_order_acquire))
        return std::chrono::steady_clock::now();
    std::lock_guard lock(s.mutex);
    return s.isVirtual ? s.virtualMonotonic : std::chrono::steady_clock::now();
}

void useVirtualTime(Date start)
{
    auto& s = state();
    {
        std::lock_guard lock(s.mutex);
        s.virtualNow = start;
        s.isVirtual = true;
        // Starts from the real steady time, so virtual time points continue from earlier ones.
        // Readers that already see the flag wait for the mutex.
        s.virtualMonotonic = std::chrono::steady_clock::now();
    }
    // Waiters computed their deadlines in the other time base.
    notifyObservers();
}

void useSystemTime()
{
    {
        std::lock_guard lock(state().mutex);
        state().isVirtual = false;
    }
    notifyObservers();
}

bool isVirtual()
{
    auto& s = state();
    std::lock_guard lock(s.mutex);
    return s.isVirtual;
}

void advance(std::chrono::duration<double> by)
{
    auto& s = state();
    {
        std::lock_guard lock(s.mutex);
        if (!s.isVirtual)
            return;
        s.virtualNow = s.virtualNow.addingTimeInterval(by.count());
        // The cast drops any fraction of a steady-clock tick.
        s.virtualMonotonic += std::chrono::duration_cast<std::chrono::steady_clock::duration>(by);
    }
    notifyObservers();
}

void addAdvanceObserver(AdvanceObserver observer)
{
    auto& s = state();
    std::lock_guard lock(s.mutex);
    // Duplicates are kept: an observer added twice is called twice per change.
    s.observers.push_back(observer);
}

} // namespace Orvex::Clock

namespace Orvex {
Date Date::now()
{
    return Clock::now();
}
} // namespace Orvex
