/*
 * Checks when a scheduler finds a background workflow due, and what a pass then puts in the
 * performer's queue. Tests of the timing rules ask shouldPerformAction() directly under a virtual
 * clock, while tests of queued runs force an action, let a pass happen and collect the result with
 * takeQueuedRuns(). A true answer uses itself up: it counts as the run, so asking again gives
 * false until time, a force or an activation makes the workflow due once more. Tests that use the
 * process's performer empty its queue first, because that performer outlives a single test.
 */
#include "engine/KPActionPerformer.h"
#include "engine/KPActionPerformerScheduler.h"
#include "engine/KPActionPerformerSchedulerDelegate.h"
#include "engine/KPTask.h"
#include "engine/KPTasks.h"
#include "model/KPAction.h"
#include "model/KPActionDataSource.h"
#include "runtime/Array.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Clock.h"
#include "runtime/Dictionary.h"
#include "runtime/Set.h"
#include "support/ScopedEnvironment.h"
#include "support/TestSupport.h"
#include "support/VirtualClock.h"
#include <filesystem>
#include <gtest/gtest.h>

using namespace Orvex;

namespace {

// Builds an action whose ordinary task list is separate from its one background workflow. The
// priority goes on the workflow, not on the action, and the tests reach that workflow again
// through backgroundWorkflow().
RefPtr<KPAction> backgroundAction(const char* uid, int64_t priority)
{
    auto background = KPTasks::tasksWithTaskArray({ make<KPTask>() });
    background->setTasksType(8);
    background->setPriority(priority);
    auto action = KPAction::actionWithUid(uid, String("Background ") + uid, nullptr, 0, nullptr,
        KPTasks::tasksWithTaskArray({ make<KPTask>() }), nullptr);
    action->setWorkflows(Array::create({ Value(background) }));
    // The link back from workflow to action takes a raw pointer, so it can only be set once the
    // action exists.
    background->setAction(action.get());
    return action;
}

constexpr const char* scheduledUID = "5E1A0B3C-7D2E-4F40-9A51-6B7C8D9E0F12";
constexpr const char* otherScheduledUID = "6F2B1C4D-8E3F-4A51-8B62-7C8D9EAF1023";

// Gives each test its own home directory and performer. Members are built in declaration order, so
// m_root must stay above m_environment, whose initialiser reads the path. They are destroyed in
// reverse order, so the directory goes last.
class Scheduler : public ::testing::Test {
public:
    Scheduler()
        : m_environment("ORVEX_HOME", m_root.path().string())
        , m_zone("TZ", "UTC")
    {
        m_performer = make<KPActionPerformer>();
    }
    ~Scheduler() override
    {
        // The destructor body runs before the members are destroyed, so the performer is stopped
        // while the temporary home and the environment are still in place.
        m_performer->setActive(false);
        Clock::useSystemTime();
    }

protected:
    OrvexTest::TemporaryDirectory m_root;
    OrvexTest::ScopedEnvironment m_environment;
    OrvexTest::ScopedEnvironment m_zone;
    RefPtr<KPActionPerformer> m_performer;
};

// A delegate that refuses actions by uid prefix, supplies one action the store does not hold, and
// adds an argument to runs. Refusing and supplying meet in "reminder:1": the scheduler can find
// that action, so it stays listed, yet it gets no run.
class Veto final : public Object, public KPActionPerformerSchedulerDelegate {
    ORVEX_OBJECT(Veto, Object)
public:
    bool shouldPerformAction(KPActionPerformerScheduler&, KPAction& action) override { return !action.uid().startsWith("reminder:"); }
    RefPtr<KPAction> actionByUID(KPActionPerformerScheduler&, const String& uid) override
    {
        // A null answer means this delegate does not know the uid either, which is what lets an
        // unknown uid drop off the list.
        return uid == "reminder:1" ? m_reminder : nullptr;
    }
    RefPtr<Dictionary> argumentsForAction(KPActionPerformerScheduler&, KPAction&) override
    {
        return Dictionary::create({ { String("from"), Value("delegate") } });
    }
    RefPtr<KPAction> m_reminder;
};

// Linux keeps one entry per live thread in /proc/self/task, so counting entries counts the threads
// of the whole process. Compare two readings rather than rely on an absolute number, since other
// threads are included.
size_t processThreadCount()
{
    size_t count = 0;
    for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
        ++count;
    return count;
}

} // namespace

ORVEX_DEFINE_CLASS(Veto, b.conforms(KPActionPerformerSchedulerDelegate::protocolName))

TEST_F(Scheduler, PrioritiesDecideWhenABackgroundWorkflowIsDue)
{
    struct Step {
        // Seconds added to the clock before asking, counted from the previous step and not from
        // the start of the case.
        double advance;
        bool due;
    };
    struct Case {
        const char* name;
        int64_t priority;
        Date start;
        std::vector<Step> steps;
    } cases[] = {
        // New, then due 60 s after the minute of its last run.
        { "every minute", 2, OrvexTest::utc(2026, 3, 10, 10, 0, 30), { { 0, true }, { 10, false }, { 20, true }, { 30, false } } },
        // Last run at 23:30: due again just after midnight, though less than an hour passed.
        { "daily across midnight", 0, OrvexTest::utc(2026, 3, 10, 23, 30, 0), { { 0, true }, { 29 * 60, false }, { 31 * 60, true }, { 60, false } } },
        { "hourly", 0, OrvexTest::utc(2026, 3, 10, 8, 15, 0), { { 0, true }, { 3599, false }, { 1, true } } },
        // Only when forced.
        { "forced only", 3, OrvexTest::utc(2026, 3, 10, 8, 0, 0), { { 0, false }, { 86400, false } } },
    };
    for (const auto& c : cases) {
        OrvexTest::VirtualClock clock(c.start);
        // All cases share one uid, so each needs a new scheduler: a last run left by the case
        // before would decide the first step.
        auto scheduler = KPActionPerformerScheduler::schedulerWithActionPerformer(*m_performer);
        auto action = backgroundAction(scheduledUID, c.priority);
        int step = 0;
        for (const auto& s : c.steps) {
            Clock::advance(std::chrono::duration<double>(s.advance));
            // No other call records a run here. The true answer itself moves the last run forward,
            // which is why a step that follows soon after gets false.
            EXPECT_EQ(scheduler->shouldPerformAction(*action), s.due) << c.name << " step " << step;
            ++step;
        }
    }
}

// The clock is set once and not advanced, so each change of answer below comes from a call and not
// from time passing.
TEST_F(Scheduler, ForcingAndActivationMakeAWorkflowDueOnceAndWhatItIsNeverToRun)
{
    OrvexTest::VirtualClock clock(OrvexTest::utc(2026, 3, 10, 9, 0, 0));
    auto scheduler = KPActionPerformerScheduler::schedulerWithActionPerformer(*m_performer);
    auto forcedOnly = backgroundAction(scheduledUID, 3);
    scheduler->forcePerformActionInBackground(*forcedOnly);
    EXPECT_TRUE(scheduler->shouldPerformAction(*forcedOnly));
    EXPECT_FALSE(scheduler->shouldPerformAction(*forcedOnly));

    // Once a launch: after each activation until the first pass has finished.
    auto tenMinutes = backgroundAction(otherScheduledUID, 1);
    EXPECT_TRUE(scheduler->shouldPerformAction(*tenMinutes));
    EXPECT_FALSE(scheduler->shouldPerformAction(*tenMinutes));
    scheduler->setActive(true);
    // The last run is still the same instant, so only the activation can make this true.
    EXPECT_TRUE(scheduler->shouldPerformAction(*tenMinutes));
    // Nothing was added to this scheduler's list, so the pass has no action to queue. It is called
    // for its other effect, ending the grace that activation gave.
    scheduler->performScheduledActions();
    EXPECT_FALSE(scheduler->shouldPerformAction(*tenMinutes));
    scheduler->setActive(false);
    // Forcing any other priority forgets its last run.
    scheduler->forcePerformActionInBackground(*tenMinutes);
    EXPECT_TRUE(scheduler->shouldPerformAction(*tenMinutes));

    // Never: a disabled workflow, an action that asks before launching, the action being edited.
    auto action = backgroundAction("8C5E3F6A-0B41-4C73-8D84-9EAFC1B23245", 2);
    action->backgroundWorkflow()->setDisabled(true);
    EXPECT_FALSE(scheduler->shouldPerformAction(*action));
    action->backgroundWorkflow()->setDisabled(false);
    action->setPromptToLaunch(true);
    EXPECT_FALSE(scheduler->shouldPerformAction(*action));
    action->setPromptToLaunch(false);
    m_performer->setEditedActionUID(action->uid());
    EXPECT_FALSE(scheduler->shouldPerformAction(*action));
    m_performer->setEditedActionUID({});
    // This also shows that the refusals recorded no run; otherwise the action would no longer
    // count as new at this unchanged time.
    EXPECT_TRUE(scheduler->shouldPerformAction(*action));
}

// The scheduler queues through the actions' own path, which reaches the process's performer.
TEST_F(Scheduler, APassQueuesDueWorkflowsAsBackgroundRunsWithTheirArguments)
{
    OrvexTest::VirtualClock clock(OrvexTest::utc(2026, 3, 10, 9, 0, 0));
    auto performer = KPActionPerformer::actionPerformer();
    performer->takeQueuedRuns();
    auto& scheduler = performer->scheduler();
    scheduler.reLoad();
    auto store = KPActionDataSource::dataSource();
    auto due = backgroundAction(scheduledUID, 3);
    auto skipped = backgroundAction(otherScheduledUID, 2);
    store->addAction(due, nullptr);
    store->addAction(skipped, nullptr);
    EXPECT_TRUE(scheduler.addAction(*due));
    // A uid already on the list is refused, and the order of the first additions is kept.
    EXPECT_FALSE(scheduler.addAction(*due));
    EXPECT_TRUE(scheduler.addAction(*skipped));
    auto veto = make<Veto>();
    veto->m_reminder = backgroundAction("reminder:1", 2);
    scheduler.addDelegate(veto);
    // A uid that neither the store nor a delegate knows leaves the list; one a delegate supplies stays.
    scheduler.updateAction(*backgroundAction("7A3C2D5E-9F40-4B62-9C73-8D9EB0A12134", 2));
    scheduler.updateAction(*veto->m_reminder);
    // This action is new and would be due in the pass. Skipping it must withhold the run but leave
    // it on the list.
    performer->setSkipActionUID(otherScheduledUID);

    // Two forced runs with arguments before a pass: one run, with the first map.
    scheduler.forcePerformActionInBackground(*due, Dictionary::create({ { String("n"), Value("first") } }));
    scheduler.forcePerformActionInBackground(*due, Dictionary::create({ { String("n"), Value("second") } }));
    scheduler.performScheduledActions();
    auto runs = performer->takeQueuedRuns();
    // Four uids were listed, but only one gives a run: the skipped one, the vetoed reminder and
    // the unknown one all fall out.
    ASSERT_EQ(runs.size(), 1u);
    auto* arguments = runs[0].arguments.get();
    ASSERT_TRUE(arguments);
    EXPECT_EQ(arguments->get("n"), Value("first"));
    // The delegate's entries join the map given with the force instead of replacing it.
    EXPECT_EQ(arguments->get("from"), Value("delegate"));
    EXPECT_EQ(arguments->get("$actionPerformType"), Value(int64_t(4)));
    EXPECT_EQ(arguments->get("noPerformEndedFeedback"), Value("YES"));
    // The unknown uid is gone, and the other three keep the order in which they were added.
    EXPECT_EQ(scheduler.actionIDs(), (std::vector<String> { scheduledUID, otherScheduledUID, "reminder:1" }));

    // The second map goes with the next forced run.
    scheduler.forcePerformActionInBackground(*due);
    scheduler.performScheduledActions();
    runs = performer->takeQueuedRuns();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].arguments->get("n"), Value("second"));

    // The list and the last runs outlive the scheduler.
    auto reloaded = KPActionPerformerScheduler::schedulerWithActionPerformer(*performer);
    reloaded->load();
    EXPECT_EQ(reloaded->actionIDs(), scheduler.actionIDs());
    // The performer and its scheduler go on after this test, so the skipped uid and the delegate
    // must not stay behind on them.
    performer->setSkipActionUID({});
    scheduler.removeDelegate(veto.get());
    scheduler.reLoad();
    store->removeAction(due, nullptr);
    store->removeAction(skipped, nullptr);
}

TEST_F(Scheduler, ChangedFamilyVariablesForceTheWorkflowsBoundToThem)
{
    OrvexTest::VirtualClock clock(OrvexTest::utc(2026, 3, 10, 9, 0, 0));
    auto scheduler = KPActionPerformerScheduler::schedulerWithActionPerformer(*m_performer);
    // Priority 3 is due only when forced, so shouldPerformAction() tells below whether the change
    // forced the workflow.
    auto action = backgroundAction(scheduledUID, 3);
    action->setFamily("home");
    action->backgroundWorkflow()->setBoundVariables(Array::create({ Value("f:lights") }));
    KPActionDataSource::dataSource()->addAction(action, nullptr);
    ASSERT_TRUE(scheduler->addAction(*action));
    struct Case {
        const char* changed;
        const char* family;
        bool forced;
    } cases[] = {
        { "a:lights", "home", false },
        { "lights", "home", false },
        { "f:lights", "work", false },
        { "f:lights[2]", "home", true },
    };
    for (const auto& c : cases) {
        scheduler->maybeResumeBackgroundActions(*Set::create({ Value(c.changed) }), c.family);
        EXPECT_EQ(scheduler->shouldPerformAction(*action), c.forced) << c.changed << " " << c.family;
    }
}

// A process that only runs an action starts no scheduler thread; an action scheduled once the scheduler
// is active still gets its runs.
TEST_F(Scheduler, AnActiveSchedulerStartsItsThreadWithItsFirstAction)
{
    auto performer = KPActionPerformer::actionPerformer();
    performer->takeQueuedRuns();
    auto made = KPActionPerformerScheduler::schedulerWithActionPerformer(*performer);
    auto& scheduler = *made;
    ASSERT_TRUE(scheduler.actionIDs().empty());
    // Counted after the performer and scheduler are made, so threads they may have started already
    // are part of the baseline.
    size_t before = processThreadCount();
    scheduler.setActive(true);
    EXPECT_TRUE(scheduler.active());
    EXPECT_EQ(processThreadCount(), before);

    auto store = KPActionDataSource::dataSource();
    auto due = backgroundAction(scheduledUID, 3);
    store->addAction(due, nullptr);
    ASSERT_TRUE(scheduler.addAction(*due));
    EXPECT_EQ(processThreadCount(), before + 1);
    scheduler.forcePerformActionInBackground(*due);
    size_t runs = 0;
    EXPECT_TRUE(OrvexTest::waitUntil([&] {
        // takeQueuedRuns() empties the queue, so the total is kept outside the lambda; a run found
        // by one poll would be lost to the next.
        runs += performer->takeQueuedRuns().size();
        return runs > 0;
    }));

    scheduler.setActive(false);
    EXPECT_FALSE(scheduler.active());
    // Checked without waiting, so setActive(false) must not return until the scheduler's thread
    // has ended.
    EXPECT_EQ(processThreadCount(), before);
    store->removeAction(due, nullptr);
}
