/*
 * Serves posted functions and timers on one thread, with a mutex per loop guarding its queues and
 * flags. Tasks and timers draw their sequence numbers from one counter, which lets a pass tell
 * what was there when it began from what was added since. runUntil() alternates such passes with
 * sleeps in waitForWork() and checks the condition and stop requests in between. Callbacks run
 * with the loop's mutex released, so they may post, schedule or run the loop again. The last part
 * hands a function to the main loop and blocks the calling thread for its outcome.
 */
#include "loop/RunLoop.h"

#include "core/CurrentProcess.h"
#include "core/NeverDestroyed.h"
#include "loop/TimerState.h"
#include "runtime/Clock.h"
#include "runtime/Exception.h"
#include "runtime/Log.h"
#include <algorithm>
#include <cstdint>
#include <exception>
#include <memory>
#include <unistd.h>
#include <vector>

namespace Orvex {

namespace {

using SteadyDuration = std::chrono::steady_clock::duration;

SteadyDuration toSteady(RunLoop::Seconds seconds)
{
    // A negative delay counts as zero, which makes the timer due at once.
    return std::chrono::duration_cast<SteadyDuration>(std::max(seconds, RunLoop::Seconds::zero()));
}

// Every live loop, so that a move of the clock wakes them all to re-check their timers.
struct LoopRegistry {
    std::mutex mutex;
    std::vector<RunLoop*> loops;
};
LoopRegistry& loopRegistry()
{
    static LoopRegistry instance;
    return instance;
}

void performLogged(const RunLoop::Function& function)
{
    try {
        function();
    } catch (const std::exception& e) {
        Log::exception(e);
    } catch (...) {
        Log::write("Exception occurred: unknown exception, (null)");
    }
}

} // namespace

// The loop of a thread other than the main one: shut down when the thread ends, which drops its
// pending work and breaks the references between the loop and its scheduled timers.
struct CurrentRunLoop {
    RefPtr<RunLoop> loop;
    ~CurrentRunLoop()
    {
        if (loop)
            loop->shutDown();
    }
};

static thread_local CurrentRunLoop currentRunLoop;

// The clock observer is registered once for the whole process, since wakeAll() reaches every loop
// through the registry.
RunLoop::RunLoop(std::optional<std::thread::id> owner) : m_owner(owner)
{
    static std::once_flag observerFlag;
    std::call_once(observerFlag, [] { Clock::addAdvanceObserver(&RunLoop::wakeAll); });
    auto& r = loopRegistry();
    std::lock_guard lock(r.mutex);
    r.loops.push_back(this);
}

// wakeAll() holds the registry's mutex while it wakes the loops, so taking it here keeps the
// loop's members alive until such a sweep is over.
RunLoop::~RunLoop()
{
    auto& r = loopRegistry();
    std::lock_guard lock(r.mutex);
    r.loops.erase(std::find(r.loops.begin(), r.loops.end(), this));
}

RunLoop& RunLoop::main()
{
    // Never destroyed: other threads may post to it while the process exits.
    static RunLoop* loop = make<RunLoop>(std::nullopt).leakRef();
    return *loop;
}

RunLoop& RunLoop::current()
{
    if (isMainThread())
        return main();
    if (!currentRunLoop.loop)
        currentRunLoop.loop = make<RunLoop>(std::this_thread::get_id());
    return *currentRunLoop.loop;
}

void RunLoop::resetCurrent()
{
    // The pointer is moved out before the shutdown, so a dropped function whose destructor calls
    // current() gets a new loop and not the one being emptied.
    if (auto loop = std::move(currentRunLoop.loop))
        loop->shutDown();
}

bool RunLoop::isMainThread() { return CurrentProcess::isMainThread(); }

bool RunLoop::isCurrent() const
{
    return m_owner ? *m_owner == std::this_thread::get_id() : isMainThread();
}

void RunLoop::wakeAll()
{
    auto& r = loopRegistry();
    std::lock_guard lock(r.mutex);
    for (auto* loop : r.loops)
        loop->wake();
}

// The flag stays set until waitForWork() takes it, so a wake that comes while the loop is busy
// with a pass still cuts the next sleep short.
void RunLoop::wake()
{
    std::lock_guard lock(m_mutex);
    m_wakePending = true;
    m_condition.notify_all();
}

void RunLoop::post(Function function)
{
    std::unique_lock lock(m_mutex);
    if (m_isShutDown) {
        lock.unlock();
        return; // the function is destroyed outside the lock
    }
    m_tasks.push_back({ m_nextSequence++, std::move(function) });
    m_condition.notify_all();
}

// No handle is given out: the loop's timer map holds the state until it fires, and being
// non-repeating it is then marked invalid.
void RunLoop::postAfter(Seconds delay, Function function)
{
    auto state = make<TimerState>(*this, SteadyDuration::zero(), false, std::move(function), Value());
    schedule(*state, Clock::monotonicNow() + toSteady(delay));
}

Timer RunLoop::scheduleTimer(Seconds interval, bool repeats, Function function, Value userInfo)
{
    auto steadyInterval = toSteady(interval);
    // A repeating timer always moves forward, so that it cannot fire forever within one pass.
    if (repeats)
        steadyInterval = std::max<SteadyDuration>(steadyInterval, std::chrono::microseconds(100));
    auto state = make<TimerState>(*this, steadyInterval, repeats, std::move(function), std::move(userInfo));
    // The first firing uses the interval as asked, without the 100 µs minimum: a repeating timer
    // of 0 s is due at once, then every 100 µs.
    schedule(*state, Clock::monotonicNow() + toSteady(interval));
    return Timer(std::move(state));
}

void RunLoop::schedule(TimerState& timer, TimePoint fireTime)
{
    std::unique_lock lock(m_mutex);
    // The validity check is made under the lock because Timer::invalidate() marks the timer first
    // and unschedules it after. Either the mark is seen here, or the entry added below is found
    // and removed by unscheduleTimer().
    if (m_isShutDown || !timer.isValid()) {
        // Unlocked first, as dropping the callback may run destructors that call back into this
        // loop.
        lock.unlock();
        timer.markInvalid();
        return;
    }
    timer.fireTime = fireTime;
    // A new number on each scheduling keeps timers with equal fire times in the order they were
    // scheduled, and puts a timer re-armed by fire() beyond the current pass's limit.
    timer.sequence = m_nextSequence++;
    timer.isScheduled = true;
    m_timers.emplace(TimerKey { fireTime, timer.sequence }, RefPtr<TimerState>(&timer));
    m_condition.notify_all();
}

void RunLoop::unscheduleTimer(TimerState& timer)
{
    RefPtr<TimerState> removed;
    std::lock_guard lock(m_mutex);
    // Not scheduled means runOnce() or shutDown() has already taken the entry out, or it was never
    // added.
    if (!timer.isScheduled)
        return;
    timer.isScheduled = false;
    auto it = m_timers.find({ timer.fireTime, timer.sequence });
    if (it == m_timers.end())
        return;
    removed = std::move(it->second); // released after the lock, as the last reference may go with it
    m_timers.erase(it);
}

bool RunLoop::runOnce()
{
    uint64_t passLimit;
    {
        std::lock_guard lock(m_mutex);
        // Everything queued so far has a lower number than this; whatever is added from here on
        // has this number or a higher one.
        passLimit = m_nextSequence;
    }
    bool didWork = false;

    // Tasks and timers added during this pass wait for the next one, so a task that posts itself
    // again cannot keep the loop from checking its condition.
    for (;;) {
        Function task;
        {
            std::lock_guard lock(m_mutex);
            if (m_tasks.empty() || m_tasks.front().sequence >= passLimit)
                break;
            task = std::move(m_tasks.front().function);
            m_tasks.pop_front();
        }
        performLogged(task);
        didWork = true;
    }

    // Read once, after the tasks: time they used up counts, but a timer that falls due while other
    // timers fire waits for the next pass.
    auto now = Clock::monotonicNow();
    for (;;) {
        RefPtr<TimerState> timer;
        {
            std::lock_guard lock(m_mutex);
            // The map is ordered by fire time, then sequence, so the scan ends at the first timer
            // not yet due. Due timers added during this pass are stepped over, not stopped at:
            // with a limit of 5 and due timers numbered 7 and 3, it passes 7 and takes 3. The scan
            // restarts for each timer because a callback may change the map.
            for (auto it = m_timers.begin(); it != m_timers.end() && it->first.first <= now; ++it) {
                if (it->first.second < passLimit) {
                    timer = std::move(it->second);
                    timer->isScheduled = false;
                    m_timers.erase(it);
                    break;
                }
            }
        }
        if (!timer)
            break;
        // An invalidated timer can still be met here, between being marked and being unscheduled.
        if (!timer->isValid())
            continue;
        fire(*timer, now);
        didWork = true;
    }
    return didWork;
}

void RunLoop::fire(TimerState& timer, TimePoint now)
{
    auto scheduledTime = timer.fireTime;
    performLogged(timer.callback());
    if (!timer.repeats()) {
        timer.markInvalid();
        return;
    }
    // Missed fire dates are skipped: the next one is the first after now on the timer's own grid.
    auto interval = timer.interval();
    // The clock is read again because the callback may have taken long, or moved a virtual clock
    // on.
    auto later = std::max(now, Clock::monotonicNow());
    auto next = scheduledTime + interval;
    // With an interval of 10 s, a fire time of 100 s and the clock at 135 s, next starts at 110;
    // 25 / 10 gives 2 whole intervals, plus one makes 30, so the timer fires next at 140. If next
    // equals the current time it still moves one interval on.
    if (next <= later)
        next += ((later - next) / interval + 1) * interval;
    // If the callback invalidated its own timer, schedule() refuses it and the repetition ends.
    schedule(timer, next);
}

// Reading the request clears it, so one stop() ends one run and the enclosing runs go on.
bool RunLoop::consumeStop()
{
    std::lock_guard lock(m_mutex);
    return std::exchange(m_stopRequested, false);
}

// Returns when there may be something to do: a wake, a task, a stop request, a due timer or a
// passed deadline. The stop request is only looked at, and left for consumeStop(). After each
// wake-up everything is worked out anew, since a newly scheduled timer may be due before the one
// slept for.
void RunLoop::waitForWork(std::optional<TimePoint> deadline)
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        if (std::exchange(m_wakePending, false) || !m_tasks.empty() || m_stopRequested)
            return;
        auto now = Clock::monotonicNow();
        std::optional<TimePoint> next;
        if (!m_timers.empty())
            next = m_timers.begin()->first.first;
        if ((next && *next <= now) || (deadline && *deadline <= now))
            return;
        if (Clock::isVirtual()) {
            // Only Clock::advance (through wakeAll) or a post moves things on.
            m_condition.wait(lock);
            continue;
        }
        std::optional<TimePoint> until = next;
        if (deadline && (!until || *deadline < *until))
            until = deadline;
        if (until)
            m_condition.wait_until(lock, *until);
        else
            m_condition.wait(lock);
    }
}

// The condition is tested before anything runs, so one that already holds returns true with no
// task touched. With a timeout of zero one pass still runs before the deadline is checked. A null
// condition never holds, which leaves only the timeout and stop() to end the run.
bool RunLoop::runUntil(const std::function<bool()>& condition, std::optional<Seconds> timeout)
{
    std::optional<TimePoint> deadline;
    if (timeout)
        deadline = Clock::monotonicNow() + toSteady(*timeout);
    {
        std::lock_guard lock(m_mutex);
        ++m_runDepth;
    }
    // Lowers the depth on every way out, including an exception from the condition. When the
    // outermost run ends, an unused stop request is cleared, or it would end the next run at once.
    struct DepthScope {
        RunLoop& loop;
        ~DepthScope()
        {
            std::lock_guard lock(loop.m_mutex);
            if (!--loop.m_runDepth)
                loop.m_stopRequested = false;
        }
    } depthScope { *this };

    auto holds = [&] { return condition && condition(); };
    if (holds())
        return true;
    for (;;) {
        if (consumeStop())
            return false;
        runOnce();
        if (holds())
            return true;
        if (consumeStop())
            return false;
        if (deadline && Clock::monotonicNow() >= *deadline)
            return false;
        waitForWork(deadline);
        if (holds())
            return true;
    }
}

void RunLoop::runFor(Seconds duration)
{
    runUntil(nullptr, duration);
}

void RunLoop::run()
{
    runUntil(nullptr);
}

void RunLoop::stop()
{
    std::lock_guard lock(m_mutex);
    if (!m_runDepth)
        return;
    m_stopRequested = true;
    m_condition.notify_all();
}

// The flag is never lowered again, so later posts and timers are refused. Tasks and timers are
// swapped out under the lock but destroyed after it, as their destructors may call back into the
// loop.
void RunLoop::shutDown()
{
    std::deque<Task> tasks;
    std::map<TimerKey, RefPtr<TimerState>> timers;
    {
        std::lock_guard lock(m_mutex);
        m_isShutDown = true;
        tasks.swap(m_tasks);
        timers.swap(m_timers);
        for (auto& [key, timer] : timers)
            timer->isScheduled = false;
    }
    for (auto& [key, timer] : timers)
        timer->markInvalid();
}

namespace {

// What a performOnMainAndWait shares with the function it posts: the wait may end before the function
// runs, which then never does, since it reaches into the waiter's frame.
struct MainWait {
    // Goes from Posted to Running to Done; endMainWaits() may turn Posted into Ended, and on the
    // main thread Running as well.
    enum class Stage : uint8_t { Posted, Running, Done, Ended };
    std::mutex mutex;
    std::condition_variable condition;
    Stage stage { Stage::Posted };
    std::exception_ptr error;
};

// The mutex covers both the flag and the list, so a wait is either listed in time for
// endMainWaits() to end it or refused.
struct MainWaits {
    std::mutex mutex;
    bool ended { false };
    std::vector<std::shared_ptr<MainWait>> waits;
};

MainWaits& mainWaits()
{
    static NeverDestroyed<MainWaits> waits;
    return waits;
}

[[noreturn]] void throwMainLoopEnded()
{
    throw Exception(RunLoop::mainLoopEndedException, "The main loop runs no more: the process is exiting.");
}

} // namespace

// The wait is listed before the function is posted, so endMainWaits() can reach it at any moment
// after. The posted function shares ownership of the MainWait, which therefore outlives a waiter
// that has already left.
void RunLoop::performOnMainAndWait(Function function)
{
    if (isMainThread()) {
        function();
        return;
    }
    auto wait = std::make_shared<MainWait>();
    {
        MainWaits& waits = mainWaits();
        std::lock_guard lock(waits.mutex);
        if (waits.ended)
            throwMainLoopEnded();
        waits.waits.push_back(wait);
    }
    main().post([wait, function = std::move(function)] {
        {
            std::lock_guard lock(wait->mutex);
            if (wait->stage == MainWait::Stage::Ended)
                return;
            wait->stage = MainWait::Stage::Running;
        }
        // Caught here so that the exception reaches the waiting thread; otherwise the loop would
        // log it and the waiter would never be woken.
        std::exception_ptr error;
        try {
            function();
        } catch (...) {
            error = std::current_exception();
        }
        std::lock_guard lock(wait->mutex);
        wait->error = error;
        wait->stage = MainWait::Stage::Done;
        wait->condition.notify_all();
    });
    MainWait::Stage stage;
    std::exception_ptr error;
    {
        std::unique_lock lock(wait->mutex);
        wait->condition.wait(lock, [&] { return wait->stage == MainWait::Stage::Done || wait->stage == MainWait::Stage::Ended; });
        stage = wait->stage;
        error = wait->error;
    }
    {
        MainWaits& waits = mainWaits();
        std::lock_guard lock(waits.mutex);
        // Finds nothing when endMainWaits() has already taken the list, which does no harm.
        std::erase(waits.waits, wait);
    }
    if (stage == MainWait::Stage::Ended)
        throwMainLoopEnded();
    if (error)
        std::rethrow_exception(error);
}

void RunLoop::endMainWaits()
{
    std::vector<std::shared_ptr<MainWait>> ending;
    {
        MainWaits& waits = mainWaits();
        std::lock_guard lock(waits.mutex);
        waits.ended = true;
        ending.swap(waits.waits);
    }
    // On the main thread a function still marked running is one that never returns (it exited).
    bool onMain = isMainThread();
    // Each wait is locked on its own after the list's mutex is released. Off the main thread a
    // Running wait is passed over, and its waiter wakes when the function is done.
    for (auto& wait : ending) {
        std::lock_guard lock(wait->mutex);
        if (wait->stage == MainWait::Stage::Posted || (onMain && wait->stage == MainWait::Stage::Running)) {
            wait->stage = MainWait::Stage::Ended;
            wait->condition.notify_all();
        }
    }
}

} // namespace Orvex
