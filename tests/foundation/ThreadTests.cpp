/*
 * Tests named, cancellable threads, a counting wait that other threads resume, and queries about
 * the running process. The thread and wait tests hand results out through captured locals, and
 * read them after a join or through atomics. Where order matters, a test polls the wait's counter
 * to learn that another thread has begun waiting before it resumes or cancels it. The process
 * tests include a fork from a secondary thread, whose child reports back through its exit status.
 */
#include "core/CurrentProcess.h"
#include "loop/ConditionWait.h"
#include "loop/Thread.h"
#include "runtime/Exception.h"
#include "support/TestSupport.h"
#include <atomic>
#include <filesystem>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace Orvex;
using namespace std::chrono_literals;

TEST(Thread, KeepsTheFullNameAndGivesTheSystemATruncatedOne)
{
    struct Case {
        const char* name;
        // Linux keeps 15 bytes of a thread name plus the terminator: "orvex." is 6 bytes and
        // "actionPer" 9, so the first name is cut there.
        const char* systemName;
    } cases[] = {
        { "orvex.actionPerformer.queue", "orvex.actionPer" },
        { "short", "short" },
        // 14 ASCII bytes and a two-byte letter: the letter would be cut in half.
        { "orvex.abcdefghé.more", "orvex.abcdefgh" },
    };
    for (const auto& c : cases) {
        String seen;
        char system[32] = {};
        {
            // The thread lives only in this inner scope. Its destructor joins, so the body has
            // finished writing both locals before they are compared below.
            Thread thread(c.name, [&] {
                seen = Thread::currentName();
                pthread_getname_np(pthread_self(), system, sizeof(system));
            });
        }
        EXPECT_EQ(seen, String(c.name));
        EXPECT_STREQ(system, c.systemName);
    }
}

TEST(Thread, DestructionCancelsAndJoins)
{
    std::atomic<bool> started { false }, sawCancel { false };
    std::unique_ptr<Thread> thread = std::make_unique<Thread>("orvex.test.cancel", [&] {
        started = true;
        while (!Thread::isCurrentCancelled())
            std::this_thread::yield();
        sawCancel = true;
    });
    ASSERT_TRUE(OrvexTest::waitUntil([&] { return started.load(); }));
    EXPECT_FALSE(thread->isCancelled());
    // Asks about the calling thread, which is the test's own and not the worker, so the flag must
    // belong to a thread and not to the process.
    EXPECT_FALSE(Thread::isCurrentCancelled());
    // Returns only when the body has ended. That is why sawCancel can be checked at once, without
    // waiting for it.
    thread.reset();
    EXPECT_TRUE(sawCancel);
}

TEST(Thread, ExceptionsEscapingTheBodyAreLogged)
{
    OrvexTest::LogCapture log;
    Thread thread("orvex.test.throw", [] { throw Exception("Failure", "thrown on a thread"); });
    // The log is searched only after the join, when the body has thrown and the thread has dealt
    // with the exception.
    thread.join();
    EXPECT_TRUE(thread.isFinished());
    EXPECT_TRUE(log.contains("Exception occurred: thrown on a thread"));
}

TEST(ConditionWait, CountsWaitsAndResumes)
{
    ConditionWait condition;
    // A resume that comes first lets the wait return at once; so do two of them for two waits.
    condition.resume();
    // Each resume lowers the counter by one and each wait raises it by one: 0, -1, -2 here, then
    // -1 and 0 as the two waits below return.
    condition.resume();
    EXPECT_EQ(condition.count(), -2);
    EXPECT_EQ(condition.wait(5s), ConditionWait::Result::Resumed);
    EXPECT_EQ(condition.wait(5s), ConditionWait::Result::Resumed);
    EXPECT_EQ(condition.count(), 0);

    // A wait that times out takes back its raise, so a later resume is not lost to it.
    EXPECT_EQ(condition.wait(10ms), ConditionWait::Result::TimedOut);
    // The wait raised the counter to 1 and lowered it again on giving up. Left at 1, it would make
    // the next wait need two resumes.
    EXPECT_EQ(condition.count(), 0);
}

TEST(ConditionWait, ResumeFromAnotherThread)
{
    ConditionWait condition;
    std::atomic<int> stage { 0 };
    Thread runThread("orvex.test.run", [&] {
        EXPECT_EQ(condition.wait(5s), ConditionWait::Result::Resumed);
        stage = 1;
        EXPECT_EQ(condition.wait(5s), ConditionWait::Result::Resumed);
        stage = 2;
    });
    // A count of 1 shows that the thread has entered its first wait, so this resume meets a wait
    // already under way, unlike in the test before.
    ASSERT_TRUE(OrvexTest::waitUntil([&] { return condition.count() >= 1; }));
    condition.resume();
    // Both halves are needed: the stage shows that the first wait returned, the count that the
    // second one has begun. Only then is the stage certain to stay at 1 until the next resume.
    ASSERT_TRUE(OrvexTest::waitUntil([&] { return stage >= 1 && condition.count() >= 1; }));
    EXPECT_EQ(stage, 1);
    condition.resume();
    runThread.join();
    EXPECT_EQ(stage, 2);
    EXPECT_EQ(condition.count(), 0);
}

// Two waits raise the shared counter to 2. One resume brings it to 1 and releases neither thread;
// the second brings it to 0 and releases both.
TEST(ConditionWait, WaitsOnOneCounterNeedOneResumeEach)
{
    ConditionWait condition;
    std::atomic<int> returned { 0 };
    auto body = [&] {
        EXPECT_EQ(condition.wait(5s), ConditionWait::Result::Resumed);
        ++returned;
    };
    Thread first("orvex.test.first", body);
    Thread second("orvex.test.second", body);
    ASSERT_TRUE(OrvexTest::waitUntil([&] { return condition.count() >= 2; }));
    condition.resume();
    // Gives a thread released too early the time to show itself in the count of returns.
    std::this_thread::sleep_for(10ms);
    EXPECT_EQ(returned, 0);
    condition.resume();
    first.join();
    second.join();
    EXPECT_EQ(returned, 2);
}

TEST(ConditionWait, CancelEndsWaits)
{
    ConditionWait condition;
    ConditionWait::Result result {};
    Thread waiter("orvex.test.waiter", [&] { result = condition.wait(5s); });
    ASSERT_TRUE(OrvexTest::waitUntil([&] { return condition.count() >= 1; }));
    condition.cancel();
    // The result is a plain variable, so it may be read only after this join.
    waiter.join();
    EXPECT_EQ(result, ConditionWait::Result::Cancelled);
    EXPECT_EQ(condition.count(), 0);
    // Cancelling lasts: a wait that begins afterwards ends as cancelled too, instead of running
    // for five seconds.
    EXPECT_EQ(condition.wait(5s), ConditionWait::Result::Cancelled);
}

TEST(CurrentProcess, IdAndMainThreadFollowFork)
{
    EXPECT_EQ(CurrentProcess::id(), getpid());
    EXPECT_TRUE(CurrentProcess::isMainThread());
    bool otherIsMain = true;
    std::thread([&] { otherIsMain = CurrentProcess::isMainThread(); }).join();
    EXPECT_FALSE(otherIsMain);

    // Forked from a thread that has already been told it is not the main one: in the child it is.
    int status = -1;
    // After a fork the child holds only the thread that called it, and that thread becomes its
    // main one. The child must also see its new process id, so neither answer may be kept from the
    // parent. It leaves through _exit, which skips the exit handlers and static destructors copied
    // from the test program.
    std::thread([&] {
        EXPECT_FALSE(CurrentProcess::isMainThread());
        pid_t child = fork();
        if (child == 0)
            _exit(CurrentProcess::id() == getpid() && CurrentProcess::isMainThread() ? 0 : 1);
        waitpid(child, &status, 0);
    }).join();
    // The starting value of -1 does not count as a normal exit, so the check also fails if waitpid
    // stores nothing.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

namespace {

// Its body does not matter: only its address is used, as one that lies inside the test program
// itself.
void functionOfTheTestProgram()
{
}

} // namespace

// Where the framework finds its bundle data and modules: beside the file its code was loaded from.
TEST(CurrentProcess, TheFileHoldingAnAddress)
{
    namespace fs = std::filesystem;
    std::string framework = CurrentProcess::imageFileHolding(reinterpret_cast<const void*>(&CurrentProcess::id));
    // Searching backwards from position 0 can match only at the start, so a version suffix after
    // ".so" is accepted.
    EXPECT_EQ(fs::path(framework).filename().string().rfind("libOrvexFramework.so", 0), 0u) << framework;
    EXPECT_TRUE(fs::exists(framework));

    std::string program = CurrentProcess::imageFileHolding(reinterpret_cast<const void*>(&functionOfTheTestProgram));
    EXPECT_EQ(fs::path(program), fs::canonical("/proc/self/exe"));

    int onTheStack = 0;
    // A stack address belongs to no loaded file, and the answer is then an empty string.
    EXPECT_EQ(CurrentProcess::imageFileHolding(&onTheStack), "");
}
