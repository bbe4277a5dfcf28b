/*
 * Puts the performer under load from several sides at once: eight threads queue runs, another
 * keeps forcing a scheduled workflow, and every seventh run parks itself and is later loaded from
 * file and resumed. The probe task decides which runs park, and two recorders note the callbacks,
 * one for the original requests and one for the resumed runs. The variable "n" ties a callback to
 * its request. Records are checked only after both recorders have counted enough ends and the
 * performer has stopped.
 */
#include "engine/KPActionPerformer.h"
#include "engine/KPActionPerformerScheduler.h"
#include "engine/KPRuntimeActionContext.h"
#include "engine/KPTask.h"
#include "engine/KPTasks.h"
#include "engine/KPVariableNames.h"
#include "loop/RunLoop.h"
#include "model/KPAction.h"
#include "model/KPActionDataSource.h"
#include "runtime/Array.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Dictionary.h"
#include "support/ScopedEnvironment.h"
#include "support/TestSupport.h"
#include "tasks/flow/KPTask_Comment.h"
#include "ui/Presenter.h"
#include <gtest/gtest.h>
#include <atomic>
#include <mutex>
#include <thread>
#include <unordered_map>

using namespace Orvex;

namespace {

constexpr int threadCount = 8;
constexpr int runsPerThread = 125;

// Parks its run the first time (every seventh run), else passes.
class ParkingProbe final : public KPTask {
    ORVEX_OBJECT(ParkingProbe, KPTask)
public:
    KPTaskResult perform(const RefPtr<KPActionContext>& context, const Value&) override
    {
        auto* run = keepRunContext(context);
        if (!run)
            return KPTaskResult::Failed;
        int64_t n = run->valueForVariable(String("n")).longLongValue();
        if (n % 7 != 0 || run->valueForVariable(String("resumed")))
            return KPTaskResult::Success;
        // Set before suspending so that it is kept with the run; without it the resumed run would
        // park again.
        run->setValueForVariable(String("resumed"), Value(true));
        run->setHibernateAction(true);
        return KPTaskResult::Suspended;
    }
};

// What one request saw: its own delegate's callbacks in order, once each.
struct RunRecord {
    int started { 0 };
    int tasks { 0 };
    int ended { 0 };
    // Starts at -1, which no expected result equals, so a run that never ended fails the result
    // check.
    int64_t result { -1 };
    // Once set it stays set, because the callbacks only OR into it.
    bool outOfOrder { false };
};

// Callbacks may come from several threads, so m_lock guards the records and the parked list.
// Between runs started equals ended, and during a run it is one higher; each callback checks this
// before changing a count.
class Recorder final : public Object, public KPActionPerformerDelegate {
    ORVEX_OBJECT(Recorder, Object)
public:
    void performStarted(KPRuntimeActionContext* context) override
    {
        // recordFor() takes m_lock itself and the mutex is not recursive, so it must be called
        // before the lock here. The reference stays good afterwards because std::unordered_map
        // keeps its elements in place when it grows.
        auto& record = recordFor(*context);
        std::lock_guard lock(m_lock);
        record.outOfOrder |= record.started != record.ended;
        ++record.started;
    }
    void performStartedForTask(KPRuntimeActionContext* context, KPTask*) override
    {
        auto& record = recordFor(*context);
        std::lock_guard lock(m_lock);
        record.outOfOrder |= record.started != record.ended + 1;
        ++record.tasks;
    }
    void performEnded(KPRuntimeActionContext* context, int64_t result) override
    {
        auto& record = recordFor(*context);
        // Scratch runs must not reach m_endCount, since the test waits for that counter to hit
        // exact totals.
        if (&record == &m_ignored)
            return;
        {
            std::lock_guard lock(m_lock);
            record.outOfOrder |= record.started != record.ended + 1;
            ++record.ended;
            record.result = result;
            if (result == resultCode(KPTaskResult::Suspended))
                m_parked.push_back(context->valueForVariable(KPVariableNames::shared().uid).string());
        }
        // Raised after the record is complete, so a waiter that sees the final count finds every
        // counted result and parked uid already stored.
        ++m_endCount;
    }
    // Maps a run to key n * 2, or n * 2 + 1 once resumed. Run 7 uses 14 for its first part and 15
    // after the resume. Runs without "n", such as those of the scheduler, go to the scratch
    // record.
    RunRecord& recordFor(KPRuntimeActionContext& context)
    {
        Value number = context.valueForVariable(String("n"));
        // The probe sets "resumed" before it suspends, so the variable alone would file the first
        // end of a parked run under the resumed key. The Suspended result keeps that end with the
        // original.
        bool resumed = bool(context.valueForVariable(String("resumed"))) && context.taskResult() != KPTaskResult::Suspended;
        std::lock_guard lock(m_lock);
        // The list recorder hears of every run: it keeps resumed runs only, the rest go to a scratch record.
        if (!number || (m_onlyResumed && !resumed))
            return m_ignored;
        return m_records[number.longLongValue() * 2 + (resumed ? 1 : 0)];
    }
    std::vector<String> takeParked()
    {
        std::lock_guard lock(m_lock);
        // Taking the whole list under the lock hands out each uid once and lets the caller load
        // files without holding the lock.
        return std::exchange(m_parked, {});
    }

    std::mutex m_lock;
    bool m_onlyResumed { false };
    RunRecord m_ignored;
    std::unordered_map<int64_t, RunRecord> m_records;
    std::vector<String> m_parked;
    std::atomic<int> m_endCount { 0 };
};

} // namespace

ORVEX_DEFINE_CLASS(ParkingProbe)
ORVEX_DEFINE_CLASS(Recorder, b.conforms(KPActionPerformerDelegate::protocolName))

// Runs queued from many threads while the scheduler fires and parked runs resume: every request ends
// exactly once, its delegate hears of it in order, and nothing deadlocks.
TEST(EngineStress, ManyThreadsQueueRunsWhileTheSchedulerFiresAndRunsParkAndResume)
{
    OrvexTest::TemporaryDirectory root;
    OrvexTest::ScopedEnvironment environment("ORVEX_HOME", root.path().string());
    Presenter::setCurrent(nullptr);
    auto performer = KPActionPerformer::actionPerformer();
    performer->takeQueuedRuns();
    auto recorder = make<Recorder>();
    auto store = KPActionDataSource::dataSource();

    // A background workflow that the scheduler runs whenever it is forced.
    auto background = KPTasks::tasksWithTaskArray({ KPTask::newTask<KPTask_Comment>(8) });
    background->setTasksType(8);
    // This priority has no schedule of its own, so the runs come from the forcing thread below.
    background->setPriority(3);
    auto scheduled = KPAction::actionWithUid("9D6F4A7B-1C52-4D84-9E95-AFB0C2D34356", "Scheduled", nullptr, 0, nullptr,
        KPTasks::tasksWithTaskArray({ make<KPTask>() }), nullptr);
    scheduled->setWorkflows(Array::create({ Value(background) }));
    background->setAction(scheduled.get());
    store->addAction(scheduled, nullptr);
    performer->setActive(true);
    auto& scheduler = performer->scheduler();
    scheduler.reLoad();
    scheduler.addAction(*scheduled);
    ASSERT_EQ(scheduler.actionIDs().size(), 1u);

    auto action = KPAction::actionWithUid("0E7A5B8C-2D63-4E95-8FA6-B0C1D3E45467", "Stressed", nullptr, 0, nullptr,
        KPTasks::tasksWithTaskArray({ make<ParkingProbe>(), make<KPTask>() }), nullptr);
    action->setSkipActionPerformerPlaceHolder(true);
    std::atomic<bool> queueing { true };
    std::thread forcer([&] {
        while (queueing) {
            scheduler.forcePerformActionInBackground(*scheduled);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < runsPerThread; ++i) {
                // Gives each request its own number from 0 to 999: thread 2 at i = 3 queues 253.
                int64_t n = int64_t(t) * runsPerThread + i;
                performer->queueAction(action, Dictionary::create({ { String("n"), Value(n) } }), nullptr, recorder);
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    // Stopped only after the queueing threads have joined, so forcing overlaps the whole of the
    // queueing.
    queueing = false;
    forcer.join();

    // Parked runs resume without a delegate of their own: the performer's list tells of them. One
    // deadline for all the waiting, well inside the test's ctest limit.
    auto resumes = make<Recorder>();
    resumes->m_onlyResumed = true;
    // Added before the first resume below, so no callback of a resumed run is missed.
    performer->addDelegate(resumes);
    constexpr int total = threadCount * runsPerThread;
    int parkedRuns = 0;
    for (int i = 0; i < total; ++i)
        parkedRuns += i % 7 == 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    auto left = [&] { return std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()); };
    int resumed = 0;
    while (resumed < parkedRuns && left().count() > 0) {
        // Original runs may still be working here, so parked uids arrive in batches over several
        // rounds. A uid is listed when its Suspended end is reported, so the saved context must be
        // readable by then.
        for (const auto& uid : recorder->takeParked()) {
            auto context = KPRuntimeActionContext::loadFromFile(uid);
            ASSERT_TRUE(context) << uid.utf8();
            EXPECT_TRUE(performer->scheduleActionContext(context));
            ++resumed;
        }
        RunLoop::main().runFor(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(resumed, parkedRuns);
    EXPECT_TRUE(OrvexTest::runLoopUntil(RunLoop::main(),
        [&] { return recorder->m_endCount.load() >= total && resumes->m_endCount.load() >= parkedRuns; },
        std::max(left(), std::chrono::milliseconds(1))));
    performer->removeDelegate(resumes.get());
    performer->setActive(false);
    performer->takeQueuedRuns();

    // Every request ended once, in order, with its result; every parked one ended once more after its
    // resume. The ends are counted as the delegates heard them, so a lost or a doubled end shows.
    std::lock_guard lock(recorder->m_lock);
    std::lock_guard resumedLock(resumes->m_lock);
    EXPECT_EQ(recorder->m_endCount.load(), total);
    EXPECT_EQ(resumes->m_endCount.load(), parkedRuns);
    int endedOnce = 0;
    int resumedOnce = 0;
    for (int64_t n = 0; n < total; ++n) {
        // Indexing creates an empty record when a run is missing, so a lost run shows up as result
        // -1 and zero counts.
        const auto& original = recorder->m_records[n * 2];
        bool parks = n % 7 == 0;
        EXPECT_FALSE(original.outOfOrder) << n;
        // A parked request ends its first part with 3, the Suspended result, and the final 0
        // belongs to the resumed record.
        EXPECT_EQ(original.result, parks ? 3 : 0) << n;
        endedOnce += original.started == 1 && original.ended == 1;
        if (!parks)
            continue;
        const auto& resumedRun = resumes->m_records[n * 2 + 1];
        EXPECT_FALSE(resumedRun.outOfOrder) << n;
        EXPECT_EQ(resumedRun.result, 0) << n;
        resumedOnce += resumedRun.started == 1 && resumedRun.ended == 1;
    }
    EXPECT_EQ(endedOnce, total);
    EXPECT_EQ(resumedOnce, parkedRuns);
    // Nothing ended that no request of the test started.
    EXPECT_EQ(recorder->m_records.size(), size_t(total));
    EXPECT_EQ(resumes->m_records.size(), size_t(parkedRuns));
    store->removeAction(scheduled, nullptr);
    scheduler.reLoad();
}
