/*
 * Runs reminders' actions through the process-wide performer and its scheduler, with the
 * reminders' data source answering as delegate of both. A test stores a reminder whose action
 * carries a probe workflow, drains the main loop so that the scheduler learns of it, activates the
 * performer and asks for the scheduled runs. The probe records what it saw, and a notification
 * counts outcomes that have come back to the reminder. Time is virtual, so hourly runs and a
 * location track need no real waiting. Other tests cover vetoes, lookups by uid, changes made
 * during a run and the hidden action of a list.
 */
#include "RemindersTestSupport.h"

#include "calendar/CalendarReminder.h"
#include "engine/KPActionPerformer.h"
#include "engine/KPActionPerformerScheduler.h"
#include "engine/KPActionPerformerSchedulerDelegate.h"
#include "engine/KPRuntimeActionContext.h"
#include "engine/KPTasks.h"
#include "glance/KPGlance.h"
#include "location/LocationManager.h"
#include "location/ReplayLocationSource.h"
#include "loop/RunLoop.h"
#include "model/KPAction.h"
#include "model/KPActionDataSource.h"
#include "model/KPActionIcon.h"
#include "model/KPSchedule.h"
#include "notify/NotificationCenter.h"
#include "reminders/KPReminderUtils.h"
#include "reminders/KPRemindersConstants.h"
#include "runtime/Array.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Clock.h"
#include "runtime/Dictionary.h"
#include "services/KPLocationManager.h"
#include "support/FlowTestSupport.h"
#include "support/VirtualClock.h"
#include "utilities/KPLocation.h"
#include <atomic>
#include <mutex>
#include <thread>

using namespace Orvex;
using namespace OrvexTest;
using namespace RemindersTest;

namespace {

constexpr const char* wateringUID = "reminder:3C6B8E2A-1F4D-4A7B-9C2E-5D8F0A1B2C3D";

// What the runs of the test's action saw.
struct Runs {
    // Guards the list of reminders only; the counter is atomic and is read without it.
    std::mutex mutex;
    std::vector<std::string> reminders;
    std::atomic<int> count { 0 };
};

// The first of the scheduler's delegates: it holds the scheduler in its question until released, then
// vetoes, so that the scheduler asks no other delegate.
class SchedulerGate final : public Object, public KPActionPerformerSchedulerDelegate {
    ORVEX_OBJECT(SchedulerGate, Object)
public:
    bool shouldPerformAction(KPActionPerformerScheduler&, KPAction&) override
    {
        // Set before the wait, so a test that sees it knows the scheduler is inside its question
        // and stays there until released.
        entered = true;
        waitUntil([&] { return released.load(); });
        return false;
    }
    std::atomic<bool> entered { false };
    std::atomic<bool> released { false };
};

} // namespace

// The unnamed namespace is closed before this macro and opened again after it, so that the macro
// expands at file scope.
ORVEX_DEFINE_CLASS(SchedulerGate, b.conforms(KPActionPerformerSchedulerDelegate::protocolName))

namespace {

// Fixture that joins the shared performer to this test's data source and takes it away again
// afterwards. Its members follow one background action through scheduling, running and the return
// of the outcome.
class ActionsTest : public RemindersTest::RemindersTest {
protected:
    ActionsTest()
        : m_clock(utc(2026, 5, 6, 10))
    {
        // The data source is registered twice because performer and scheduler keep separate
        // delegates: the scheduler asks it whether an action may run, for its arguments and for
        // lookups by uid.
        auto performer = KPActionPerformer::actionPerformer();
        performer->addDelegate(dataSource());
        performer->scheduler().addDelegate(dataSource());
    }
    ~ActionsTest() override
    {
        // The performer is stopped before its delegates go, so that no new run starts with half of
        // them removed.
        auto performer = KPActionPerformer::actionPerformer();
        performer->setActive(false);
        performer->removeDelegate(dataSource().get());
        performer->scheduler().removeDelegate(dataSource().get());
        // The process's scheduler outlives the test's data root.
        auto gone = make<KPAction>();
        gone->initWithUid(wateringUID, "", nullptr, -1);
        performer->scheduler().removeAction(*gone);
    }

    // An action whose workflow of the type records the reminder it ran for, leaves a glance, puts
    // another reminder into its "reminder" variable, does what `during` does and ends with the result.
    RefPtr<KPAction> watering(int64_t workflowType, int32_t result, const RefPtr<KPReminder>& decoy = nullptr,
        std::function<void()> during = {})
    {
        // The probe holds its own share of the record instead of the fixture, so a run that ends
        // late still writes to a live object.
        auto runs = m_runs;
        auto probe = FlowProbe::create("Water", [runs, decoy, result, during](KPRuntimeActionContext& context, FlowProbe&) {
            // Read before the decoy replaces the variable, so the record names the reminder the
            // run was started for. Its absence is recorded as "none" rather than crashing the run.
            auto reminder = context.valueForVariable(ARG_REMINDER).asRef<KPReminder>();
            {
                std::lock_guard lock(runs->mutex);
                runs->reminders.push_back(reminder ? reminder->title().utf8() : "none");
            }
            context.setValueForVariable("$glance", Value(make<KPGlance>()));
            if (decoy)
                context.setValueForVariable(ARG_REMINDER, Value(decoy));
            // Runs inside the workflow, before the result is returned, so whatever it changes in
            // the store happens between the start of the run and the saving of its outcome.
            if (during)
                during();
            ++runs->count;
            return result;
        });
        auto workflow = KPTasks::tasksWithTaskArray({ probe });
        // The tests use two types: 8 for the workflow that runs hourly in the background and 2048
        // for the one that runs on arrival at a place.
        workflow->setTasksType(workflowType);
        workflow->setPriority(0);
        // Each action made here gets the same uid, so a test that needs several at once must give
        // the others their own. The main flow holds a probe that records nothing; an entry in the
        // record therefore proves that the workflow ran.
        auto action = KPAction::actionWithUid(wateringUID, "Water the plants", nullptr, -1, nullptr,
            KPTasks::tasksWithTaskArray({ FlowProbe::create("Main") }), nullptr);
        action->setWorkflows(Array::create({ Value(workflow) }));
        workflow->setAction(action.get());
        return action;
    }
    std::vector<std::string> ranFor()
    {
        // Copies the list under the lock, so the caller can compare it while a background run may
        // still be adding to it.
        std::lock_guard lock(m_runs->mutex);
        return m_runs->reminders;
    }
    static KPActionPerformerScheduler& scheduler() { return KPActionPerformer::actionPerformer()->scheduler(); }
    static bool scheduled(const char* uid)
    {
        // Asks for the ids the scheduler holds now. A change to a reminder reaches that list
        // through the main loop, so tests drain or serve the loop before relying on the answer.
        auto ids = scheduler().actionIDs();
        return std::find(ids.begin(), ids.end(), String(uid)) != ids.end();
    }
    // Serves the main loop until the background run's outcome is back in the reminder.
    bool finishedInBackground(int expected)
    {
        // The count covers the whole test and is not reset: after a first run, the second is
        // awaited with 2.
        return runUntil([&] { return m_finished.load() >= expected; });
    }

    VirtualClock m_clock;
    std::shared_ptr<Runs> m_runs { std::make_shared<Runs>() };
    std::atomic<int> m_finished { 0 };
    // Declared after the counter it increments: it is created later and destroyed earlier, so its
    // callback never meets a counter that is gone.
    NotificationObserver m_finishedObserver { NotificationCenter::defaultCenter().addObserver(
        NOTIFICATION_REMINDER_ACTION_FINISHED_IN_BACKGROUND, [this](const Notification&) { ++m_finished; }) };
};

TEST_F(ActionsTest, ReminderActionUIDs)
{
    // The prefix must stand at the very start and in lower case. The prefix alone, with nothing
    // behind it, already counts as a reminder's uid.
    for (auto [uid, expected] : std::vector<std::pair<const char*, bool>> {
             { "reminder:", true }, { "reminder:ABC", true }, { "Reminder:ABC", false }, { "", false }, { "xreminder:", false } })
        EXPECT_EQ(KPReminderUtils::isReminderActionUID(uid), expected) << uid;
    auto action = make<KPAction>();
    action->initWithUid("ABC", "x", nullptr, -1);
    // Without a reminder the uid is built from the action's own: "ABC" becomes "reminder:ABC".
    EXPECT_EQ(KPReminderUtils::actionUIDForReminder(nullptr, *action), "reminder:ABC");
}

// The run's outcome goes back into the reminder whose action ran, whatever the workflow put in its
// "reminder" variable; hourly runs follow the virtual clock.
TEST_F(ActionsTest, TheSchedulerRunsTheBackgroundWorkflowForItsReminder)
{
    auto home = makeList("Home");
    auto decoy = addReminder(home, "Decoy");
    // The workflow will put the decoy into its variable, so saving the outcome by that variable
    // would write the glance to the wrong reminder.
    auto plants = addReminder(home, "Plants", [&](KPReminder& r) { r.setAction(watering(8, 0, decoy)); });
    // Saving the reminder only queues the news for the scheduler; without this drain the action
    // would not be on its list yet.
    drainMainLoop();
    ASSERT_TRUE(scheduled(wateringUID));
    KPActionPerformer::actionPerformer()->setActive(true);

    scheduler().performScheduledActions();
    ASSERT_TRUE(finishedInBackground(1));
    EXPECT_EQ(ranFor(), (std::vector<std::string> { "Water the plants" })) << "the reminder's title is the action's name";
    auto stored = reread(*plants);
    ASSERT_TRUE(stored->action());
    EXPECT_TRUE(stored->action()->glance()) << "the run's glance is kept with the reminder's action";
    EXPECT_FALSE(reread(*decoy)->action()) << "the reminder a workflow names in its variable is left alone";

    // The first run was at minute 0. At minute 30 the hour is not over and nothing runs; at 30 +
    // 31 = 61 it is, which makes two runs in total.
    Clock::advance(std::chrono::minutes(30));
    scheduler().performScheduledActions();
    Clock::advance(std::chrono::minutes(31));
    scheduler().performScheduledActions();
    ASSERT_TRUE(finishedInBackground(2));
    EXPECT_EQ(m_runs->count.load(), 2) << "hourly";

    // Completed, the reminder's action leaves the scheduler and is refused.
    stored->setCompleted(true);
    ASSERT_TRUE(dataSource()->saveReminder(*stored, nullptr));
    // Asked before the loop is drained: the veto takes effect with the save, while the removal
    // from the scheduler's list follows only with the drain below.
    EXPECT_FALSE(scheduler().delegatesAllowAction(*stored->action())) << "at once";
    drainMainLoop();
    EXPECT_FALSE(scheduled(wateringUID));
}

TEST_F(ActionsTest, AFailedRunStillBringsItsGlanceBack)
{
    auto home = makeList("Home");
    // The workflow ends with 1 instead of 0. The finished notification must still come and the
    // glance must still be stored.
    auto plants = addReminder(home, "Plants", [&](KPReminder& r) { r.setAction(watering(8, 1)); });
    drainMainLoop();
    KPActionPerformer::actionPerformer()->setActive(true);
    scheduler().performScheduledActions();
    ASSERT_TRUE(finishedInBackground(1));
    EXPECT_TRUE(reread(*plants)->action()->glance());
}

// Another program changes the reminder: completed there, its action is vetoed and leaves the
// scheduler, reopened it comes back; a note added while the action runs stays when the run's outcome is
// kept, and a reminder deleted meanwhile is not written again.
TEST_F(ActionsTest, ChangesMadeElsewhereReachTheSchedulerAndTheRunsEnd)
{
    auto home = makeList("Home");
    String identifier;
    std::atomic<int> phase { 0 };
    std::atomic<bool> deleted { false };
    // Plays the other program from within the workflow. In phase 0 it writes a note, in phase 1 it
    // deletes the reminder. It captures the locals by reference, so the identifier may be filled
    // in after the reminder is made, as long as that is before the first run.
    auto elsewhere = [&] {
        RefPtr<CalendarItem> item = store()->calendarItem(identifier);
        if (!item)
            return;
        if (phase == 0) {
            auto& reminder = static_cast<CalendarReminder&>(*item);
            // The second run also happens in phase 0; without this check the note would be put in
            // front twice.
            if (!reminder.notes().startsWith("Twice a week"))
                reminder.setNotes("Twice a week" + reminder.notes());
            ASSERT_TRUE(store()->save(reminder));
        } else {
            ASSERT_TRUE(store()->remove(*item));
            deleted = true;
        }
    };
    auto plants = addReminder(home, "Plants", [&](KPReminder& r) { r.setAction(watering(8, 0, nullptr, elsewhere)); });
    identifier = plants->calendarItemIdentifier();
    drainMainLoop();
    auto performer = KPActionPerformer::actionPerformer();
    performer->setActive(true);

    scheduler().performScheduledActions();
    ASSERT_TRUE(finishedInBackground(1));
    auto stored = reread(*plants);
    // The note was written after the run had begun, so it survives only if the outcome is merged
    // into the stored reminder and not written over it from an older copy.
    EXPECT_EQ(stored->notes(), "Twice a week");
    ASSERT_TRUE(stored->action());
    EXPECT_TRUE(stored->action()->glance());

    auto setCompletedElsewhere = [&](bool completed) {
        RefPtr<CalendarItem> item = store()->calendarItem(identifier);
        static_cast<CalendarReminder&>(*item).setCompleted(completed);
        ASSERT_TRUE(store()->save(*item));
    };
    RefPtr<KPAction> action = stored->action();
    setCompletedElsewhere(true);
    // Changes made directly in the store reach the data source later, so both the veto and the
    // list are polled while the loop is served, not checked at once.
    EXPECT_TRUE(runUntil([&] { return !scheduler().delegatesAllowAction(*action) && !scheduled(wateringUID); }));
    setCompletedElsewhere(false);
    EXPECT_TRUE(runUntil([&] { return scheduler().delegatesAllowAction(*action) && scheduled(wateringUID); }));
    // Back on the scheduler's list, the action is due at once.
    scheduler().performScheduledActions();
    // The clock has not moved since the first run: taking the action off the list and putting it
    // back also clears its hourly wait.
    ASSERT_TRUE(finishedInBackground(2));

    phase = 1;
    // The action ran a moment ago on the virtual clock, so more than an hour must pass before it
    // is due again.
    Clock::advance(std::chrono::minutes(61));
    scheduler().performScheduledActions();
    // There is no reminder left to take the outcome, so this waits for the deletion and for the
    // performer to fall idle instead of counting notifications. The drain after it lets a late
    // write happen before the checks.
    ASSERT_TRUE(runUntil([&] { return deleted.load() && !performer->performInProgress(); }));
    drainMainLoop();
    EXPECT_FALSE(store()->calendarItem(identifier)) << "deleted while its action ran";
    EXPECT_FALSE(std::filesystem::exists(calendarsFolder() / home->calendarIdentifier().utf8() / (identifier.utf8() + ".ics")));
}

// The scheduler asks its delegates while it holds its list of actions: the reminders' cache takes an
// action off that list without waiting for it, so neither waits for the other.
TEST_F(ActionsTest, TheCacheNeverWaitsForTheSchedulersList)
{
    auto home = makeList("Home");
    auto plants = addReminder(home, "Plants", [&](KPReminder& r) { r.setAction(watering(8, 0)); });
    drainMainLoop();
    ASSERT_TRUE(scheduled(wateringUID));
    auto gate = make<SchedulerGate>();
    // Delegates are asked in the order they were added. Taking the data source out and adding it
    // again puts the gate before it.
    scheduler().removeDelegate(dataSource().get());
    scheduler().addDelegate(gate);
    scheduler().addDelegate(dataSource());
    // The call stays blocked in the gate, so it needs a thread of its own while this one saves the
    // reminder.
    std::thread asking([] { scheduler().performScheduledActions(); });
    ASSERT_TRUE(waitUntil([&] { return gate->entered.load(); }));

    auto completed = reread(*plants);
    completed->setCompleted(true);
    ASSERT_TRUE(completed->action());
    // The save must return while the scheduler is still held in the gate. The second function
    // opens the gate, so that a save that does wait can end and the test fails instead of hanging.
    EXPECT_TRUE(returnsWithin([&] { EXPECT_TRUE(dataSource()->saveReminder(*completed, nullptr)); }, [&] { gate->released = true; }));
    // Opened in either case before the join, because the thread cannot end while it waits in the
    // gate.
    gate->released = true;
    asking.join();
    drainMainLoop();
    // The save left the removal to the main loop, so it shows only after the thread has let go of
    // the list and the loop has been drained.
    EXPECT_FALSE(scheduled(wateringUID));
    scheduler().removeDelegate(gate.get());
}

// After a restart the cache is empty: the scheduler's lookup reads the open reminders for the action.
TEST_F(ActionsTest, TheLookupByUIDFindsActionsOfOpenRemindersOnly)
{
    auto home = makeList("Home");
    auto packing = makeList("Packing", true);
    auto open = addReminder(home, "Open", [&](KPReminder& r) { r.setAction(watering(8, 0)); });
    auto done = addReminder(home, "Done", [&](KPReminder& r) {
        auto action = watering(8, 0);
        // Replaces the uid shared by the actions made here, so that each lookup below can match
        // one reminder only.
        action->setUid("reminder:7E1D2C3B-4A59-4687-9A0B-1C2D3E4F5A6B");
        r.setAction(action);
        r.setCompleted(true);
    });
    auto inTemplate = addReminder(packing, "Template", [&](KPReminder& r) {
        auto action = watering(8, 0);
        action->setUid("reminder:8F2E3D4C-5B6A-4798-8B1C-2D3E4F5A6B7C");
        r.setAction(action);
    });
    drainMainLoop();

    // A second data source beside the fixture's, which has seen none of the saves above and has to
    // find the actions in the store.
    auto restarted = make<KPRemindersDataSourceImpl>();
    auto found = restarted->actionByUID(scheduler(), wateringUID);
    ASSERT_TRUE(found);
    EXPECT_TRUE(restarted->shouldPerformAction(scheduler(), *found));
    auto arguments = restarted->argumentsForAction(scheduler(), *found);
    ASSERT_TRUE(arguments);
    EXPECT_TRUE(arguments->get(ARG_REMINDER).asRef<KPReminder>()->isEqual(*open));
    EXPECT_FALSE(restarted->actionByUID(scheduler(), "reminder:7E1D2C3B-4A59-4687-9A0B-1C2D3E4F5A6B")) << "completed";
    // The template's action exists under this uid with the prefix; without the prefix it is not
    // looked for among the reminders.
    EXPECT_FALSE(restarted->actionByUID(scheduler(), "8F2E3D4C-5B6A-4798-8B1C-2D3E4F5A6B7C")) << "not a reminder uid";
    // Lookup and permission are separate: the action in a template is found, since its reminder is
    // open, and only the question whether it may run refuses it.
    auto templateAction = restarted->actionByUID(scheduler(), "reminder:8F2E3D4C-5B6A-4798-8B1C-2D3E4F5A6B7C");
    ASSERT_TRUE(templateAction);
    EXPECT_FALSE(restarted->shouldPerformAction(scheduler(), *templateAction)) << "templates never run their reminders' actions";
    restarted->releaseResources();
}

// An action with a place runs its location workflow when the device arrives there, played from a
// recorded track.
TEST_F(ActionsTest, AnActionRunsWhenTheDeviceArrivesAtItsPlace)
{
    auto home = makeList("Home");
    auto plants = addReminder(home, "Plants", [&](KPReminder& r) {
        auto action = watering(2048, 0);
        auto garden = KPLocation::locationWithLatitude(52.5200, 13.4050, Value(), 0);
        garden->setName("Garden");
        garden->setNotifyWhenArrive(true);
        garden->setRadius(100);
        action->setLocation(garden);
        action->setHandleLocationChangeInBackground(true);
        r.setAction(action);
    });
    drainMainLoop();
    KPActionPerformer::actionPerformer()->setActive(true);
    auto manager = KPLocationManager::locationManager();
    // The source is exchanged while the manager is suspended, so that it begins with the track
    // when it resumes.
    manager->suspend();
    // A kilometre away, then in the garden.
    LocationManager::setSource(make<ReplayLocationSource>(std::vector<ReplayLocationSource::TrackPoint> {
        { 0, { 52.5290, 13.4050 }, 5, 1 }, { 30, { 52.5201, 13.4050 }, 5, 1 } }));
    manager->resume();
    // The track plays second by second on the virtual clock.
    for (int second = 0; second < 120 && m_finished.load() == 0; ++second) {
        drainMainLoop();
        Clock::advance(std::chrono::seconds(1));
    }
    ASSERT_TRUE(finishedInBackground(1));
    EXPECT_EQ(ranFor(), (std::vector<std::string> { "Water the plants" }));
    EXPECT_TRUE(reread(*plants)->action()->glance());
    manager->suspend();
}

// A list's hidden action exists only while a schedule or place is set, and goes with the list.
TEST_F(ActionsTest, AListsHiddenActionComesWithAScheduleAndGoesWithTheList)
{
    auto packing = makeList("Packing", true);
    // This local is the data source of actions and hides the store() that other tests call for the
    // calendar store.
    auto store = KPActionDataSource::dataSource();
    // The hidden action is tied to its list by this uid alone: a fixed prefix followed by the
    // list's external identifier.
    String uid = String(CALENDAR_ACTION_UID_PREFIX) + packing->calendarExternalIdentifier();
    EXPECT_FALSE(packing->schedule());
    EXPECT_FALSE(packing->location());
    EXPECT_FALSE(store->actionByUID(uid)) << "reading adds nothing";

    auto schedule = KPSchedule::newSchedule(KPSchedule::Daily);
    // Setting the schedule is what creates the action. The getters above must not, or looking at a
    // template would leave an empty action behind.
    packing->setSchedule(schedule);
    auto hidden = dynamic_cast<KPAction*>(store->actionByUID(uid).get());
    ASSERT_TRUE(hidden);
    EXPECT_EQ(hidden->name(), "Create a list from the 'Packing' template");
    EXPECT_EQ(hidden->launchPrompt(), "create a list from the 'Packing' template");
    EXPECT_FALSE(hidden->includeInFavorites());
    EXPECT_FALSE(hidden->includeInSearch());
    ASSERT_TRUE(packing->schedule());

    ASSERT_TRUE(dataSource()->deleteCalendar(*packing, nullptr));
    EXPECT_FALSE(store->actionByUID(uid));
}

} // namespace
