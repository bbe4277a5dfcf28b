#include "ListScreenFixture.h"
#include "RemindersTestSupport.h"

#include "engine/KPActionPerformer.h"
#include "engine/KPActionPerformerQueue.h"
#include "engine/KPRuntimeActionContext.h"
#include "engine/KPTasks.h"
#include "glance/KPGlance.h"
#include "model/KPAction.h"
#include "model/KPActionIcon.h"
#include "model/KPCustomActionIcon.h"
#include "reminders/KPReminderCell.h"
#include "reminders/KPRemindersViewController.h"
#include "runtime/Dictionary.h"
#include "support/FlowTestSupport.h"
#include "support/ScriptedAlerts.h"
#include "tasks/flow/KPTask_SetActionIcon.h"
#include "ui/NavigationController.h"
#include "ui/ScriptedPresenter.h"
#include "ui/TableView.h"
#include "ui/TextView.h"
#include "ui/Window.h"
#include <atomic>
#include <memory>

using namespace Orvex;
using namespace OrvexTest;
using namespace RemindersTest;

namespace {

// A reminder's action as the list screen attaches, asks about, installs and runs it.
class ListScreenActionsTest : public RemindersTest::ListScreenFixture {
protected:
    void SetUp() override
    {
        ListScreenFixture::SetUp();
        KPActionPerformer::actionPerformer()->setActive(true);
    }
    // Starts typing in the reminder's row.
    void edit(const KPReminder& reminder)
    {
        std::optional<IndexPath> path = screen->indexPathForReminder(reminder);
        ASSERT_TRUE(path);
        presenter->window()->update();
        screen->tableView().layoutIfNeeded();
        auto* cell = dynamic_cast<KPReminderCell*>(screen->tableView().cellForRowAtIndexPath(*path).get());
        ASSERT_TRUE(cell);
        cell->startEditing();
        drainMainLoop();
        ASSERT_TRUE(screen->editedReminderCell());
    }
    // An action whose main workflow, and the workflows given, are probes.
    static RefPtr<KPAction> action(const char* uid, const char* name, RefPtr<KPTasks> initialization = nullptr)
    {
        auto made = KPAction::actionWithUid(uid, name, nullptr, -1, initialization,
            KPTasks::tasksWithTaskArray({ FlowProbe::create("Main") }), nullptr);
        made->runtimeTasks()->setTasksType(1);
        return made;
    }
    // What a probe saw of its run's variables.
    struct Seen {
        std::atomic<int> runs { 0 };
        std::atomic<bool> reminder { false };
        std::atomic<bool> action { false };
        std::atomic<bool> argument { false };
    };
    static RefPtr<FlowProbe> probe(const std::shared_ptr<Seen>& seen, const char* title)
    {
        return FlowProbe::create("Probe", [seen, title = std::string(title)](KPRuntimeActionContext& context, FlowProbe&) {
            auto given = context.valueForVariable("reminder").asRef<KPReminder>();
            seen->reminder = given && given->title().utf8() == title;
            seen->action = context.valueForVariable("$action").asRef<KPAction>() != nullptr;
            seen->argument = context.valueForVariable("given").description() == String("yes");
            context.setValueForVariable("$glance", Value(make<KPGlance>()));
            context.setValueForVariable("newIcon", Value(KPCustomActionIcon::iconWithFileName("726-car-selected.png", nullptr, nullptr)));
            ++seen->runs;
            return 0;
        });
    }
};

} // namespace

// Removing the action of the reminder being typed asks first, naming the action: No keeps it and
// the typing goes on, Yes takes it away; a reminder without an action is not asked about.
TEST_F(ListScreenActionsTest, RemovingAnActionAsksFirst)
{
    auto plain = addReminder(errands, "Plain");
    auto watered = addReminder(errands, "Water", [](KPReminder& r) {
        auto attached = action("reminder:water", "Water");
        attached->setLongName("Water the plants");
        r.setAction(attached);
        r.setTitle("Water");
    });
    open(errands);

    edit(*plain);
    size_t shown = presenter->presentedControllers().size();
    screen->removeActionForReminder(screen->editedReminderCell()->reminder(), true);
    drainMainLoop();
    EXPECT_EQ(presenter->presentedControllers().size(), shown) << "nothing to ask about";
    screen->stopEditingReminder();
    drainMainLoop();

    edit(*watered);
    screen->removeActionWithPrompt();
    drainMainLoop();
    EXPECT_EQ(newestAlertTitle(*presenter), screen->title());
    EXPECT_EQ(newestAlertMessage(*presenter), "Would you like to delete 'Water the plants' action?");
    ASSERT_TRUE(tapNewestAlertButton(*presenter, "No"));
    drainMainLoop();
    ASSERT_TRUE(screen->editedReminderCell());
    EXPECT_TRUE(screen->editedReminderCell()->edtTitle().isEditing()) << "No goes on typing";
    EXPECT_TRUE(screen->editedReminderCell()->reminder()->action());

    screen->removeActionWithPrompt();
    drainMainLoop();
    ASSERT_TRUE(tapNewestAlertButton(*presenter, "Yes"));
    drainMainLoop();
    ASSERT_TRUE(screen->editedReminderCell());
    EXPECT_FALSE(screen->editedReminderCell()->reminder()->action());
    EXPECT_EQ(screen->editedReminderCell()->title(), "Water the plants") << "the title was the action's name";
    screen->stopEditingReminder();
    drainMainLoop();
    auto stored = reread(*watered);
    EXPECT_FALSE(stored->action());
    EXPECT_EQ(stored->title(), "Water the plants");
}

// An attached action that needs installing runs its installation workflow with the reminder, the
// action and the arguments given; a menu workflow runs with the reminder and the action, so that Set
// Action Icon changes the reminder's own action (which the action store does not hold), brings its
// glance back and, not being the main workflow, leaves the reminder open.
TEST_F(ListScreenActionsTest, InstallationAndMenuWorkflowsRunWithTheReminder)
{
    auto installing = std::make_shared<Seen>();
    auto reminder = addReminder(errands, "Post office");
    open(errands);
    RefPtr<KPReminder> shown = screen->reminderAtIndexPath(*screen->indexPathForReminder(*reminder));
    ASSERT_TRUE(shown);
    shown->setTitleChanged(true);
    auto installation = KPTasks::tasksWithTaskArray({ probe(installing, "Post office") });
    installation->setTasksType(4);
    // An action's uid as the store hands them out: the reminder's own is made from it.
    auto attached = action("5C4B3A29-1807-4F6E-9D5C-4B3A29180711", "Send the parcel", installation);
    ASSERT_TRUE(attached->needsInitialization());
    screen->setAction(attached, shown, true, Dictionary::create({ { Value("given"), Value(String("yes")) } }));
    ASSERT_TRUE(runUntil([&] { return installing->runs.load() == 1 && screen->runsInFlight() == 0; }));
    drainMainLoop();
    EXPECT_TRUE(installing->reminder) << "the installation run had the reminder";
    EXPECT_TRUE(installing->action) << "and the action under \"$action\"";
    EXPECT_TRUE(installing->argument) << "and the arguments given";
    ASSERT_TRUE(runUntil([&] { return reread(*reminder)->action() && reread(*reminder)->action()->initialized(); }));
    EXPECT_FALSE(reread(*reminder)->action()->needsInitialization());
    EXPECT_FALSE(reread(*reminder)->isCompleted());

    auto menu = std::make_shared<Seen>();
    shown = screen->reminderAtIndexPath(*screen->indexPathForReminder(*reminder));
    ASSERT_TRUE(shown && shown->action());
    auto setIcon = KPTask::newTask<KPTask_SetActionIcon>(1);
    setIcon->setLocalInVariable("newIcon");
    auto workflow = KPTasks::tasksWithTaskArray({ probe(menu, "Post office"), setIcon });
    workflow->setTasksType(16);
    screen->performMenuWorkflowForReminder(shown, workflow);
    ASSERT_TRUE(runUntil([&] { return menu->runs.load() == 1 && screen->runsInFlight() == 0; }));
    // The run's end reaches the screen on the main loop.
    drainMainLoop();
    EXPECT_TRUE(menu->reminder);
    EXPECT_TRUE(menu->action);
    ASSERT_TRUE(runUntil([&] { return reread(*reminder)->action() && reread(*reminder)->action()->glance(); }));
    RefPtr<KPActionIcon> icon = reread(*reminder)->action()->actionIcon();
    ASSERT_TRUE(icon) << "Set Action Icon reached the reminder's action";
    EXPECT_EQ(icon->fileName(), String("726-car-selected.png"));
    EXPECT_FALSE(reread(*reminder)->isCompleted()) << "a menu workflow does not complete the reminder";
    EXPECT_EQ(reread(*reminder)->title(), "Post office") << "a typed title stays";
}
