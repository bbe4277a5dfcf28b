/*
 * Runs worker jobs through the shared KPWorkerTaskExecutor and checks which block hears the
 * outcome, on which thread, and what the progress display shows afterwards. A job's body runs off
 * the main thread, while its outcome is posted to the main run loop, so the tests must turn that
 * loop themselves or no block is called. Clean-up is counted separately, as it follows the
 * posting.
 */
#include "engine/KPProgressDisplay.h"
#include "engine/KPWorkerTaskExecutor.h"
#include "loop/RunLoop.h"
#include "runtime/Exception.h"
#include "runtime/WeakPtr.h"
#include "support/TestSupport.h"
#include <gtest/gtest.h>

using namespace Orvex;

namespace {

// A job whose work is the test's, counting its clean-ups.
class ScriptedJob final : public KPWorkerTask {
public:
    explicit ScriptedJob(std::function<void(KPWorkerTask&)> body) : m_body(std::move(body)) { }
    void execute() override { m_body(*this); }
    // The base clean-up runs before the count goes up, so a test that sees 1 knows that it has
    // finished.
    void cleanup() override
    {
        KPWorkerTask::cleanup();
        ++cleanups;
    }
    // Atomic because the main thread polls it while the job may still be finishing elsewhere.
    std::atomic<int> cleanups { 0 };

private:
    std::function<void(KPWorkerTask&)> m_body;
};

TEST(WorkerTask, TheOutcomeReachesTheMatchingBlockOnTheMainQueue)
{
    using State = KPProgressDisplay::State;
    // None stands for neither block being called, which is what a result the executor doesn't
    // know, such as 7, must lead to. A cancelled job does reach the completion block, but its
    // display ends hidden and not done.
    enum class Block { Completion, Error, None };
    struct Case {
        const char* label;
        std::function<void(KPWorkerTask&)> body;
        Block block;
        State display;
        const char* message;
    };
    const Case cases[] = {
        { "success", [](KPWorkerTask& job) { job.setResultData(Value("made")); }, Block::Completion, State::Done, nullptr },
        { "cancelled", [](KPWorkerTask& job) { job.setResult(KPWorkerTask::resultCancelled); }, Block::Completion,
            State::Hidden, nullptr },
        { "failed",
            [](KPWorkerTask& job) {
                URLError error;
                error.message = "refused";
                job.setError(error);
                job.setResult(KPWorkerTask::resultError);
            },
            Block::Error, State::Hidden, "refused" },
        { "throws", [](KPWorkerTask&) { throw Exception("TestException", "broke"); }, Block::Error, State::Hidden,
            "broke" },
        { "unknown result", [](KPWorkerTask& job) { job.setResult(7); }, Block::None, State::Hidden, nullptr },
        // The job waits for the main thread, which resumes it.
        { "waits",
            [](KPWorkerTask& job) {
                EXPECT_FALSE(RunLoop::isMainThread());
                // Keeps the job alive for the posted closure, however soon the body returns.
                RefPtr<KPWorkerTask> protectedJob(&job);
                RunLoop::main().post([protectedJob] { protectedJob->resume(); });
                job.wait();
            },
            Block::Completion, State::Done, nullptr },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.label);
        OrvexTest::LogCapture log;
        auto job = make<ScriptedJob>(testCase.body);
        Block called = Block::None;
        bool onMainThread = false;
        String message;
        KPWorkerTaskExecutor::workerTaskExecutor()->executeTask(
            job,
            [&](KPWorkerTask&) {
                called = Block::Completion;
                onMainThread = RunLoop::isMainThread();
            },
            [&](KPWorkerTask&, const URLError& error) {
                called = Block::Error;
                onMainThread = RunLoop::isMainThread();
                message = error.message;
            });
        // Clean-up comes after the outcome is posted, and nothing wakes the loop for it: poll.
        ASSERT_TRUE(OrvexTest::waitUntil([&] {
            RunLoop::main().runOnce();
            return job->cleanups.load() == 1;
        }));
        // The outcome may be posted just after the last turn of the loop and the clean-up counted
        // just before the check, so one more turn delivers a block still in the queue.
        RunLoop::main().runOnce();
        EXPECT_EQ(called, testCase.block);
        EXPECT_EQ(onMainThread, testCase.block != Block::None);
        if (testCase.message) {
            EXPECT_EQ(message, testCase.message);
        }
        EXPECT_EQ(job->progress()->state(), testCase.display);
        EXPECT_EQ(job->cleanups.load(), 1);
        EXPECT_EQ(log.contains("Exception occurred"), String(testCase.label) == "throws");
    }
}

TEST(WorkerTask, BlocksAndDisplaySetEarlierStay)
{
    auto job = make<ScriptedJob>([](KPWorkerTask&) { });
    auto display = make<KPProgressDisplay>();
    job->setProgress(display);
    bool completed = false;
    job->setCompletionBlock([&](KPWorkerTask&) { completed = true; });
    // The empty blocks passed here must not replace the completion block set above, or the wait
    // below would time out.
    KPWorkerTaskExecutor::workerTaskExecutor()->executeTask(job, {}, {});
    ASSERT_TRUE(OrvexTest::runLoopUntil(RunLoop::main(), [&] { return completed; }));
    EXPECT_EQ(job->progress(), display);
    EXPECT_EQ(display->state(), KPProgressDisplay::State::Done);
}

// An owner that keeps its job and whose blocks keep the owner, as a screen's do: once the outcome was
// delivered, nothing of the job holds the owner any more.
TEST(WorkerTask, TheBlocksLetTheOwnerGoOnceTheOutcomeWasDelivered)
{
    // The owner holds the job, the job holds its blocks and the blocks hold the owner: a cycle
    // that lasts until the blocks are dropped.
    struct Owner final : Object {
        RefPtr<ScriptedJob> job;
        bool heard { false };
    };
    // Each result calls one of the two blocks, so both rounds together show that the uncalled
    // block is let go too.
    for (int32_t result : { KPWorkerTask::resultSuccess, KPWorkerTask::resultError }) {
        SCOPED_TRACE(result);
        auto owner = make<Owner>();
        WeakPtr<Object> weakOwner(owner.get());
        owner->job = make<ScriptedJob>([result](KPWorkerTask& job) { job.setResult(result); });
        KPWorkerTaskExecutor::workerTaskExecutor()->executeTask(
            owner->job, [owner](KPWorkerTask&) { owner->heard = true; }, [owner](KPWorkerTask&, const URLError&) { owner->heard = true; });
        ASSERT_TRUE(OrvexTest::runLoopUntil(RunLoop::main(), [&] { return owner->heard && owner->job->cleanups.load() == 1; }));
        // Gives up the test's own reference; if the owner still lives after this, something of the
        // job is holding it.
        owner = nullptr;
        EXPECT_TRUE(OrvexTest::waitUntil([&] {
            RunLoop::main().runOnce();
            return !weakOwner.strongRef();
        }));
    }
}

} // namespace
