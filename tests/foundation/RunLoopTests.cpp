/*
 * Exercises the run loop: queued tasks, timers, nested runs, waits between threads and the loop
 * that belongs to each thread. The main loop is shared by the tests, so the base fixture empties
 * it before and after each one. The derived fixture also swaps in a virtual clock starting at 0,
 * under which a timer comes due only when a test advances the time. Tests on other threads hand
 * results back through posted tasks, atomics or a ConditionWait, and an empty task posted to the
 * main loop serves to make it look at its condition again.
 */
#include "loop/ConditionWait.h"
#include "loop/RunLoop.h"
#include "loop/Thread.h"
#include "runtime/Clock.h"
#include "runtime/Exception.h"
#include "support/TestSupport.h"
#include <atomic>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

using namespace Orvex;
using namespace std::chrono_literals;

namespace {

// Tasks that a test leaves behind on the main loop (wake-ups posted from other threads) must not
// run in the next one.
class RunLoopTest : public testing::Test {
protected:
    void SetUp() override { drain(); }
    void TearDown() override { drain(); }
    // A pass returns true as long as it ran something, so this ends once a pass finds nothing to
    // do. A task that keeps posting itself would hold it here forever.
    static void drain()
    {
        while (RunLoop::main().runOnce()) { }
    }
};

class RunLoopVirtualTime : public RunLoopTest {
protected:
    void SetUp() override
    {
        RunLoopTest::SetUp();
        Clock::useVirtualTime(Date(0));
    }
    void TearDown() override
    {
        // The leftovers are drained while the clock is still virtual, so they run under the time
        // their test used.
        RunLoopTest::TearDown();
        Clock::useSystemTime();
    }
};

} // namespace

TEST_F(RunLoopVirtualTime, TimersFireInDateOrderOnlyWhenTheClockPassesThem)
{
    auto& loop = RunLoop::main();
    std::vector<std::string> fired;
    // The name is copied into the returned closure, which outlives this call, while the list is
    // shared by reference and must outlive the timers.
    auto record = [&](std::string name) { return [&fired, name] { fired.push_back(name); }; };
    Timer late = loop.scheduleTimer(3s, false, record("3s"));
    Timer first = loop.scheduleTimer(1s, false, record("1s"));
    Timer tieA = loop.scheduleTimer(2s, false, record("2s-a"));
    Timer tieB = loop.scheduleTimer(2s, false, record("2s-b"));
    loop.postAfter(1.5s, record("post 1.5s"));
    Timer cancelled = loop.scheduleTimer(1s, false, record("invalidated"));
    // Neither an invalidated timer nor one whose handle goes out of scope may fire. Both would be
    // due at 1 s, together with "1s", and would show up in the list.
    cancelled.invalidate();
    {
        Timer dropped = loop.scheduleTimer(1s, false, record("dropped"));
    }

    // At time 0 nothing is due, so the pass reports that it did no work.
    EXPECT_FALSE(loop.runOnce());
    Clock::advance(0.999s);
    loop.runOnce();
    EXPECT_TRUE(fired.empty());

    // The clock now stands at 2.499 s, past four dates at once. A single pass runs them by date,
    // delayed posts among the timers, and the two timers due at 2 s keep the order in which they
    // were scheduled.
    Clock::advance(1.5s);
    EXPECT_TRUE(loop.runOnce());
    EXPECT_EQ(fired, (std::vector<std::string> { "1s", "post 1.5s", "2s-a", "2s-b" }));
    // A timer that doesn't repeat is no longer valid once it has fired.
    EXPECT_FALSE(first.isValid());
    EXPECT_TRUE(late.isValid());

    Clock::advance(10s);
    loop.runOnce();
    EXPECT_EQ(fired.back(), "3s");
    // Five entries are the four from before and "3s", so the invalidated and the dropped timer
    // stayed silent to the end.
    EXPECT_EQ(fired.size(), 5u);
}

TEST_F(RunLoopVirtualTime, RepeatingTimerSkipsMissedFiresAndKeepsItsPhase)
{
    auto& loop = RunLoop::main();
    std::vector<double> fireTimes;
    Timer timer = loop.scheduleTimer(
        1s, true, [&] { fireTimes.push_back(Date::now().timeIntervalSinceReferenceDate()); }, Value("leading"));
    EXPECT_EQ(timer.userInfo(), Value("leading"));

    // The step of 3.5 s passes the dates 3, 4 and 5 together and yields one fire, at 5.5. The next
    // is due at 6 and not at 6.5, because dates are counted from the schedule and not from the
    // late fire.
    for (double step : { 1.0, 1.0, 3.5, 0.5, 0.4 }) {
        Clock::advance(std::chrono::duration<double>(step));
        loop.runOnce();
    }
    // Due at 1, 2, 3, 4, 5, 6: the loop only got to run at 1, 2, 5.5 and 6 (6.4 is before 7).
    EXPECT_EQ(fireTimes, (std::vector<double> { 1.0, 2.0, 5.5, 6.0 }));
    EXPECT_TRUE(timer.isValid());
}

TEST_F(RunLoopVirtualTime, TimerMayInvalidateOrDropItselfWhileFiring)
{
    auto& loop = RunLoop::main();
    int count = 0;
    // Declared before it is scheduled, so that the callback can capture the variable and replace
    // the handle.
    Timer timer;
    timer = loop.scheduleTimer(1s, true, [&] {
        if (++count == 2)
            timer = Timer(); // destroys the handle whose timer is running
    });
    // The clock reaches 4 s, but the second fire dropped the handle, so the dates 3 and 4 bring no
    // more.
    for (int i = 0; i < 4; ++i) {
        Clock::advance(1s);
        loop.runOnce();
    }
    EXPECT_EQ(count, 2);
    EXPECT_FALSE(timer.isValid());
}

TEST_F(RunLoopVirtualTime, PostingOrAdvancingFromAnotherThreadWakesTheLoop)
{
    auto& loop = RunLoop::main();
    bool posted = false;
    // The flag is written by a task on the main loop and read by the same thread, so a plain bool
    // is enough.
    std::thread poster([&] { loop.post([&] { posted = true; }); });
    EXPECT_TRUE(OrvexTest::runLoopUntil(loop, [&] { return posted; }));
    poster.join();

    bool fired = false;
    Timer timer = loop.scheduleTimer(30s, false, [&] { fired = true; });
    // The timer is 30 s away in virtual time, which doesn't pass by itself. The loop can only get
    // there if the advance from the other thread wakes it.
    std::thread advancer([] { Clock::advance(31s); });
    EXPECT_TRUE(OrvexTest::runLoopUntil(loop, [&] { return fired; }));
    advancer.join();
}

TEST_F(RunLoopVirtualTime, RunUntilTimesOutOnTheClock)
{
    auto& loop = RunLoop::main();
    int advances = 0;
    // Only moves of the clock end the wait: each step moves it by 2 s.
    std::function<void()> step = [&] {
        ++advances;
        Clock::advance(2s);
        if (advances < 3)
            loop.post(step);
    };
    loop.post(step);
    EXPECT_FALSE(loop.runUntil([] { return false; }, 5s));
    EXPECT_EQ(advances, 3);
    bool done = false;
    loop.post([&] { done = true; });
    // The clock stands still here, so the limit of 1 s can't be reached and only the posted task
    // ends the wait.
    EXPECT_TRUE(loop.runUntil([&] { return done; }, 1s));
}

TEST_F(RunLoopVirtualTime, SwitchingTheClockWakesWaitingLoops)
{
    // A loop asleep in virtual time must notice the return to system time and fire its timer.
    ConditionWait fired;
    // Keeps a reference to the other thread's loop for the stop at the end. It is assigned before
    // the ready signal is posted and read after that signal arrives.
    RefPtr<RunLoop> threadLoop;
    ConditionWait ready;
    Thread thread("orvex.test.clock", [&] {
        threadLoop = &RunLoop::current();
        Timer timer = RunLoop::current().scheduleTimer(5ms, false, [&] { fired.resume(); });
        // Posted and not called directly, so that the signal shows the loop is already serving its
        // queue.
        RunLoop::current().post([&] { ready.resume(); });
        RunLoop::current().run();
    });
    ASSERT_EQ(ready.wait(5s), ConditionWait::Result::Resumed);
    std::this_thread::sleep_for(10ms); // lets the loop go to sleep in virtual time
    Clock::useSystemTime();
    EXPECT_EQ(fired.wait(2s), ConditionWait::Result::Resumed);
    // The stop has to run on the loop's own thread, where current() is that loop. Without it run()
    // would not return there.
    threadLoop->post([] { RunLoop::current().stop(); });
}

// A pass takes only the tasks queued when it began. The one posted from within the first task
// waits for the second pass, though it was queued before the first pass ended.
TEST_F(RunLoopTest, RunOnceRunsOnlyWhatWasPostedBeforeIt)
{
    auto& loop = RunLoop::main();
    std::vector<int> order;
    loop.post([&] {
        order.push_back(1);
        loop.post([&] { order.push_back(3); });
    });
    loop.post([&] { order.push_back(2); });
    EXPECT_TRUE(loop.runOnce());
    EXPECT_EQ(order, (std::vector<int> { 1, 2 }));
    EXPECT_TRUE(loop.runOnce());
    EXPECT_EQ(order, (std::vector<int> { 1, 2, 3 }));
    EXPECT_FALSE(loop.runOnce());
}

TEST_F(RunLoopTest, SystemTimeWaitsForTimersAndTimeouts)
{
    auto& loop = RunLoop::main();
    // Taken before the timer is scheduled, so that the measured time covers the whole delay.
    auto start = std::chrono::steady_clock::now();
    bool fired = false;
    Timer timer = loop.scheduleTimer(10ms, false, [&] { fired = true; });
    EXPECT_TRUE(loop.runUntil([&] { return fired; }, 2s));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 10ms);

    start = std::chrono::steady_clock::now();
    EXPECT_FALSE(loop.runUntil([] { return false; }, 20ms));
    auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, 20ms);
    // The wide upper bound leaves room for a busy machine and still catches a wait that ignores
    // its limit.
    EXPECT_LT(waited, 1s);
}

TEST_F(RunLoopTest, StopEndsTheInnermostRunAndNestedRunsServeTheQueue)
{
    auto& loop = RunLoop::main();
    loop.stop(); // not running: nothing to stop, the next run is not cut short
    std::vector<std::string> steps;
    loop.post([&] {
        steps.push_back("outer task");
        // A task waiting for an answer runs the loop itself.
        bool answered = false;
        loop.post([&] { answered = true; });
        // The outer run is still inside this task, so only the nested run can serve the answer
        // queued above.
        EXPECT_TRUE(loop.runUntil([&] { return answered; }, 5s));
        steps.push_back("answered");
        // By the time this stop is served the nested run has returned, so it ends the outer one.
        loop.post([&] { loop.stop(); });
    });
    loop.run();
    EXPECT_EQ(steps, (std::vector<std::string> { "outer task", "answered" }));
}

TEST_F(RunLoopTest, ExceptionsInTasksAreLoggedAndTheLoopGoesOn)
{
    OrvexTest::LogCapture log;
    auto& loop = RunLoop::main();
    bool after = false;
    loop.post([] { throw Exception(Exception::invalidArgument, "bad task"); });
    loop.post([&] { after = true; });
    // Both tasks run in one pass: the exception of the first reaches neither the caller nor the
    // task behind it.
    loop.runOnce();
    EXPECT_TRUE(after);
    EXPECT_TRUE(log.contains("Exception occurred: bad task"));
}

TEST_F(RunLoopTest, PerformOnMainAndWait)
{
    EXPECT_TRUE(RunLoop::isMainThread());
    bool inline_ = false;
    // On the main thread the function has to run at once, since waiting for its own loop would
    // never end.
    RunLoop::performOnMainAndWait([&] { inline_ = RunLoop::isMainThread(); });
    EXPECT_TRUE(inline_);

    std::atomic<bool> ranOnMain { false }, returned { false }, caught { false };
    std::thread runThread([&] {
        EXPECT_FALSE(RunLoop::isMainThread());
        RunLoop::performOnMainAndWait([&] { ranOnMain = RunLoop::isMainThread(); });
        returned = true;
        // An exception thrown on the main thread is raised again in the thread that waits.
        try {
            RunLoop::performOnMainAndWait([] { throw Exception("Failure", "from main"); });
        } catch (const Exception& e) {
            caught = e.reason() == String("from main");
        }
        // The flag was set outside the main loop, so an empty task is posted to have the loop
        // check its condition again.
        RunLoop::main().post([] {});
    });
    RunLoop::main().runUntil([&] { return caught.load(); }, 5s);
    runThread.join();
    EXPECT_TRUE(ranOnMain);
    EXPECT_TRUE(returned);
    EXPECT_TRUE(caught);
}

// Ending the main waits is for good, so it is tried in a child process. The main thread ends them from
// within a function it runs for a waiter, as a process exits from a screen's handler while a run waits.
TEST_F(RunLoopTest, TheWaitsForTheMainLoopEndWhenItRunsNoMoreAndLaterFunctionsNeverRun)
{
    // The exit code tells what went wrong: 1 if the first wait did not end with the exception, 2
    // if the later one did not, 4 if the later function ran. A code of 6 would mean the last two
    // together. The alarm kills a child that hangs, which does not count as leaving with code 0.
    EXPECT_EXIT(
        {
            alarm(30);
            static std::atomic<bool> ended { false };
            static std::atomic<bool> laterRan { false };
            std::thread waiter([] {
                try {
                    RunLoop::performOnMainAndWait([] {
                        // The waiter must be released while its function is still running. The
                        // function holds on until the waiter has seen the exception, so a release
                        // that came only on return would come too late.
                        RunLoop::endMainWaits();
                        // The waiter leaves while this function still runs.
                        OrvexTest::waitUntil([] { return ended.load(); });
                    });
                } catch (const Exception& e) {
                    ended = e.name() == String(RunLoop::mainLoopEndedException);
                }
            });
            RunLoop::main().runUntil([] { return ended.load(); }, 10s);
            waiter.join();
            bool laterEnded = false;
            std::thread([&] {
                // A call made after the end throws too. The passes that follow the join would run
                // its function if it had been queued all the same.
                try {
                    RunLoop::performOnMainAndWait([] { laterRan = true; });
                } catch (const Exception& e) {
                    laterEnded = e.name() == String(RunLoop::mainLoopEndedException);
                }
            }).join();
            while (RunLoop::main().runOnce()) { }
            std::_Exit((ended ? 0 : 1) | (laterEnded ? 0 : 2) | (laterRan ? 4 : 0));
        },
        testing::ExitedWithCode(0), "");
}

TEST_F(RunLoopTest, EachThreadHasItsOwnLoop)
{
    auto& main = RunLoop::main();
    EXPECT_EQ(&RunLoop::current(), &main);
    EXPECT_TRUE(main.isCurrent());

    RefPtr<RunLoop> threadLoop;
    std::atomic<int> ticks { 0 };
    std::atomic<bool> ready { false };
    Thread thread("orvex.test.loop", [&] {
        auto& loop = RunLoop::current();
        threadLoop = &loop;
        EXPECT_NE(&loop, &RunLoop::main());
        EXPECT_TRUE(loop.isCurrent());
        // The timer is a local beside run(), so its handle lives as long as the loop is served.
        // The third tick posts to the main loop to wake the wait below.
        Timer timer = loop.scheduleTimer(1ms, true, [&] {
            if (++ticks == 3)
                RunLoop::main().post([] {});
        });
        ready = true;
        loop.run();
    });
    // The flag is set after the loop pointer, so the pointer may be read once this wait succeeds.
    ASSERT_TRUE(OrvexTest::waitUntil([&] { return ready.load(); }));
    EXPECT_FALSE(threadLoop->isCurrent());
    RunLoop::current().runUntil([&] { return ticks >= 3; }, 2s);
    std::atomic<bool> stopped { false };
    threadLoop->post([&] {
        stopped = true;
        RunLoop::current().stop();
    });
    thread.join();
    EXPECT_TRUE(stopped);
    EXPECT_GE(ticks, 3);
    // The thread has ended: its loop drops what is posted to it.
    threadLoop->post([] { FAIL() << "ran on a finished thread's loop"; });
    // The reference still keeps the loop object alive, but its queue stays empty.
    EXPECT_FALSE(threadLoop->runOnce());
}
