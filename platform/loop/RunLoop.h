#pragma once

#include "core/RefCounted.h"
#include "loop/Timer.h"
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

namespace Orvex {

// A queue of tasks and timers served by one thread. The process has one main run loop (screens,
// timers, "dispatch to the main queue"); any other thread gets its own on demand.
//
// Tasks and timers are posted from any thread and run on the loop's thread while it runs. Every
// time is the process clock's (Clock.h): with the virtual clock, timers fire and timeouts expire only
// when Clock::advance moves time past them; with system time the loop sleeps on a condition variable
// until its next timer or a post. A repeating timer that missed several fire dates fires once and
// keeps its phase. An exception escaping a task or timer is logged and the loop goes on.
class RunLoop final : public RefCounted<RunLoop> {
public:
    using Function = std::function<void()>;
    using Seconds = std::chrono::duration<double>;

    static RunLoop& main();
    // The loop of the calling thread (the main loop on the main thread), made on first use.
    static RunLoop& current();
    // Shuts the calling thread's loop down as the thread's end would (never the main loop): what is
    // posted or scheduled on it is dropped, and current() makes a new one. For a thread kept to run
    // one piece of work after another, so no piece finds what the last one left.
    static void resetCurrent();
    static bool isMainThread();
    // Runs the function on the main thread and returns when it is done, passing on what it throws.
    // On the main thread the function runs at once. The main thread must be running its loop; once
    // endMainWaits() has been called the function is not run and an Exception named
    // mainLoopEndedException is thrown instead.
    static void performOnMainAndWait(Function);
    // For the process's exit, after which the main loop runs no more: the waits of performOnMainAndWait
    // under way and later end, their functions never run. Called off the main thread, it leaves a
    // function that is running on the main thread to finish.
    static void endMainWaits();
    static constexpr const char* mainLoopEndedException = "RunLoopMainLoopEndedException";

    void post(Function);
    void postAfter(Seconds delay, Function);
    // The timer stays scheduled while the handle lives (hence nodiscard).
    [[nodiscard]] Timer scheduleTimer(Seconds interval, bool repeats, Function, Value userInfo = {});

    // The run operations are for the loop's own thread; they may be nested (a task that runs the loop
    // until an answer comes). Conditions are checked after every task and wake-up: whoever changes
    // what a condition reads from another thread posts to the loop or calls wake().
    //
    // Runs until the condition holds (true) or the timeout passes or stop() is called (false).
    bool runUntil(const std::function<bool()>& condition, std::optional<Seconds> timeout = std::nullopt);
    // Runs the tasks posted so far and the timers due now, without waiting; answers whether any ran.
    bool runOnce();
    void runFor(Seconds);
    // Runs until stop().
    void run();
    // Ends the innermost run under way; does nothing when the loop is not running.
    void stop();
    void wake();
    bool isCurrent() const;

    ~RunLoop();

private:
    template<typename T, typename... Args> friend RefPtr<T> make(Args&&...);
    friend class Timer;
    friend struct CurrentRunLoop;
    using TimePoint = std::chrono::steady_clock::time_point;

    explicit RunLoop(std::optional<std::thread::id> owner);
    void schedule(TimerState&, TimePoint fireTime);
    void unscheduleTimer(TimerState&);
    void fire(TimerState&, TimePoint now);
    void waitForWork(std::optional<TimePoint> deadline);
    bool consumeStop();
    void shutDown();
    static void wakeAll();

    struct Task {
        uint64_t sequence;
        Function function;
    };
    using TimerKey = std::pair<TimePoint, uint64_t>;

    // Empty for the main loop, which belongs to the main thread whoever made it.
    std::optional<std::thread::id> m_owner;
    mutable std::mutex m_mutex;
    std::condition_variable m_condition;
    std::deque<Task> m_tasks;
    std::map<TimerKey, RefPtr<TimerState>> m_timers;
    uint64_t m_nextSequence { 0 };
    unsigned m_runDepth { 0 };
    bool m_stopRequested { false };
    bool m_wakePending { false };
    bool m_isShutDown { false };
};

} // namespace Orvex
