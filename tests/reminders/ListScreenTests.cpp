#include "ListScreenFixture.h"
#include "RemindersTestSupport.h"

#include "engine/KPActionPerformer.h"
#include "engine/KPActionPerformerQueue.h"
#include "engine/KPActionPerformerQueueEntry.h"
#include "engine/KPRuntimeActionContext.h"
#include "engine/KPTasks.h"
#include "forms/KPSupplementalKeyboard.h"
#include "forms/KPSupplementalKeyboardKeyAction.h"
#include "forms/KPSupplementalKeyboardRow.h"
#include "loop/RunLoop.h"
#include "model/KPAction.h"
#include "notify/NotificationCenter.h"
#include "reminders/KPReminderActionSuggestion.h"
#include "reminders/KPReminderCell.h"
#include "reminders/KPReminderCompletionView.h"
#include "model/KPActionIcon.h"
#include "model/KPCustomActionIcon.h"
#include "utilities/KPLocation.h"
#include "ui/Label.h"
#include "engine/KPLocalActionContext.h"
#include "reminders/KPReminderCellDetailBand.h"
#include "reminders/KPRemindersConstants.h"
#include "reminders/KPRemindersViewController.h"
#include "reminders/KPScheduledRemindersCalendar.h"
#include "reminders/KPAllRemindersCalendar.h"
#include "reminders/KPFlaggedRemindersCalendar.h"
#include "reminders/KPReminderGroup.h"
#include "reminders/KPReminderImpl.h"
#include "reminders/KPRemindersPalette.h"
#include "reminders/KPTodayCalendar.h"
#include "model/KPIconDataSource.h"
#include "services/KPBundleImage.h"
#include "services/KPOrvexSupport.h"
#include "text/AttributedString.h"
#include "text/TextAttributes.h"
#include "runtime/Array.h"
#include "runtime/Clock.h"
#include "runtime/Dictionary.h"
#include "services/KPContextMenuAction.h"
#include "services/KPContextMenuActionGroup.h"
#include "support/FlowTestSupport.h"
#include "support/VirtualClock.h"
#include "ui/AlertController.h"
#include "ui/BarButtonItem.h"
#include "ui/ContextualAction.h"
#include "ui/NavigationController.h"
#include "ui/NavigationItem.h"
#include "ui/ScreenDriver.h"
#include "ui/ScriptedPresenter.h"
#include "ui/NavigationBar.h"
#include "ui/TableView.h"
#include "ui/TableViewHeaderFooterView.h"
#include "ui/TextView.h"
#include "ui/Window.h"
#include "viewers/KPChooserView.h"
#include "HostOrvexSupport.h"
#include "HostRemindersActivity.h"
#include "glance/KPGlance.h"
#include "launcher/KPFavoritesChooser.h"
#include "reminders/KPReminderUtils.h"
#include "ui/SegmentedControl.h"
#include "utilities/KPNamedValue.h"
#include "utilities/UIBarButtonItemExtended.h"
#include "viewers/KPLocationViewController.h"
#include "engine/KPSystemActionContext.h"
#include "engine/KPTaskPrompt.h"
#include "reminders/KPCalendarEditor.h"
#include "reminders/KPReminderCellDetails.h"
#include "reminders/KPReminderCellTagsView.h"
#include "reminders/KPReminderGlanceView.h"
#include "reminders/KPRemindersEditorPresenters.h"
#include "tasks/interaction/KPTask_ChoiceV2.h"
#include "services/KPLocationManager.h"
#include "location/LocationManager.h"
#include "location/ReplayLocationSource.h"
#include "ui/Appearance.h"
#include "ui/SystemColors.h"
#include "ui/PopoverPresentationController.h"
#include "glance/KPGlanceText.h"
#include <fstream>
#include <cmath>
#include <atomic>
#include <map>
#include <memory>
#include <thread>

using namespace Orvex;
using namespace OrvexTest;
using namespace RemindersTest;

namespace {

class ListScreenTest : public RemindersTest::ListScreenFixture {
protected:
    TableView& table() { return screen->tableView(); }
    ScreenDriver driver() { return ScreenDriver(presenter->window()); }
    KPReminderCell* cellAt(size_t section, size_t row)
    {
        presenter->window()->update();
        table().layoutIfNeeded();
        return dynamic_cast<KPReminderCell*>(table().cellForRowAtIndexPath({ section, row }).get());
    }
    std::vector<std::string> rowTitles(size_t section = 0)
    {
        std::vector<std::string> titles;
        for (size_t row = 0; row < table().numberOfRowsInSection(section); ++row) {
            RefPtr<KPReminder> reminder = screen->reminderAtIndexPath({ section, row });
            titles.push_back(reminder ? reminder->title().utf8() : "+");
        }
        return titles;
    }
    // Starts typing in the row of the reminder (an add row: none).
    void editRow(size_t section, size_t row)
    {
        KPReminderCell* cell = cellAt(section, row);
        ASSERT_TRUE(cell);
        cell->startEditing();
        drainMainLoop();
        ASSERT_TRUE(screen->editedReminderCell());
    }
    bool typed(const char* text) { return driver().type(String::fromUTF8(text)); }
    // As the key was titled: "Title|Subtitle".
    std::vector<std::string> keyTitles(const KPSupplementalKeyboardKeyAction::Actions& keys)
    {
        std::vector<std::string> titles;
        for (const auto& key : keys)
            titles.push_back(key->title().utf8() + (key->subTitle().isEmpty() ? "" : "|" + key->subTitle().utf8()));
        return titles;
    }
    std::vector<RefPtr<KPSupplementalKeyboardKeyAction>> barKeys()
    {
        std::vector<RefPtr<KPSupplementalKeyboardKeyAction>> keys;
        for (const Value& item : screen->supplementalKeyboard()->items())
            keys.push_back(RefPtr<KPSupplementalKeyboardKeyAction>(dynamic_cast<KPSupplementalKeyboardKeyAction*>(item.object())));
        return keys;
    }
    static std::vector<std::string> menuTitles(const KPContextMenuActionGroup& group)
    {
        std::vector<std::string> titles;
        for (const auto& entry : group.actions())
            titles.push_back(entry->title().utf8());
        return titles;
    }
    // Taps a key of the keyboard bar as the bar does: its handler, then its update.
    static void tapKey(const RefPtr<KPSupplementalKeyboardKeyAction>& key)
    {
        key->handler()(*key);
        key->update();
        drainMainLoop();
    }
    // The newest screen of the class shown now (presented and not dismissed, or a child of one).
    template<typename Screen> RefPtr<Screen> shownScreen()
    {
        presenter->window()->update();
        const auto& presented = presenter->presentedControllers();
        const auto& dismissed = presenter->dismissedControllers();
        for (auto shown = presented.rbegin(); shown != presented.rend(); ++shown) {
            if (std::find(dismissed.begin(), dismissed.end(), *shown) != dismissed.end())
                continue;
            std::vector<RefPtr<ViewController>> pending { *shown };
            while (!pending.empty()) {
                RefPtr<ViewController> next = pending.back();
                pending.pop_back();
                if (auto* found = dynamic_cast<Screen*>(next.get()))
                    return RefPtr<Screen>(found);
                for (const auto& child : next->childViewControllers())
                    pending.push_back(child);
            }
        }
        return nullptr;
    }
    // The list screen shown now goes away.
    void closeScreen()
    {
        if (screen && screen->editedReminderCell())
            screen->stopEditingReminder();
        screen = nullptr;
        presenter->rootViewController()->dismissViewController(false);
        drainMainLoop();
    }
    static RefPtr<KPContextMenuActionGroup> submenu(const KPContextMenuActionGroup& group, const char* title)
    {
        for (const auto& entry : group.actions()) {
            if (entry->title() == String(title))
                return RefPtr<KPContextMenuActionGroup>(dynamic_cast<KPContextMenuActionGroup*>(entry.get()));
        }
        return nullptr;
    }
};

// A plain list: one section, the reminders and one add row; the group navigation is hidden and the
// More menu offers the list's own editor.
TEST_F(ListScreenTest, ShowsTheListWithAnAddRowPerGroup)
{
    addReminder(errands, "Post office");
    addReminder(errands, "Bank", [](KPReminder& r) { r.setPriority(1); r.setFlagged(true); });
    addReminder(errands, "Paid bill", [](KPReminder& r) { r.setCompleted(true); });
    open(errands);

    ASSERT_EQ(table().numberOfSections(), 1u);
    auto titles = rowTitles();
    ASSERT_EQ(titles.size(), 3u);
    EXPECT_EQ(titles.back(), "+");
    EXPECT_EQ(std::set<std::string>(titles.begin(), titles.end() - 1), (std::set<std::string> { "Post office", "Bank" }));
    KPReminderCell* add = cellAt(0, 2);
    ASSERT_TRUE(add);
    EXPECT_FALSE(add->reminder());
    EXPECT_TRUE(add->actionIcon()) << "the add row shows the plus icon";
    EXPECT_TRUE(UIBarButtonItemExtended::altHidden(*screen->button("groupNavigation")));
    screen->showGroupNavigationMenu();
    EXPECT_FALSE(screen->groupChooserView()) << "one group: no menu";

    auto more = screen->contextMenuGroup();
    EXPECT_EQ(menuTitles(*more), (std::vector<std::string> { "Edit Calendar...", "Show Completed", "Tags..." }));
    more->actions()[1]->perform();
    ASSERT_TRUE(runUntil([&] { return !screen->refreshInProgress() && rowTitles().size() == 4; })) << "the completed reminder shows at once";
    screen->setEditing(true);
    EXPECT_EQ(menuTitles(*screen->contextMenuGroup()), (std::vector<std::string> { "Select All", "Hide Completed", "Tags..." }));
    screen->remindersViewGroupDataSource()->setShowCompletedReminders(false);
    EXPECT_TRUE(UIBarButtonItemExtended::altHidden(*screen->button("add")));
    screen->setEditing(false);

    auto templ = makeList("Trip", true);
    addReminder(templ, "Passport");
    screen = nullptr;
    presenter->rootViewController()->dismissViewController(false);
    drainMainLoop();
    open(templ);
    EXPECT_EQ(menuTitles(*screen->contextMenuGroup())[0], "Edit Template...");
    KPReminderCell* passport = cellAt(0, 0);
    ASSERT_TRUE(passport);
    EXPECT_FALSE(passport->completionView().enabled()) << "a template's reminder is not completed from its circle";
    passport->toggleCompletedReminder();
    drainMainLoop();
    EXPECT_TRUE(passport->edtTitle().isFirstResponder()) << "the tap starts editing the title instead";
    EXPECT_FALSE(passport->reminder()->isCompleted());
}

// Return saves what was typed (notes after "//", tags after "@") and keeps typing in the add row; Return
// on an empty row ends the entry without saving anything.
TEST_F(ListScreenTest, TypingNewRemindersSavesThemAndKeepsTheEntryRow)
{
    open(errands);
    screen->newReminder();
    drainMainLoop();
    ASSERT_TRUE(screen->editedReminderCell());
    RefPtr<KPReminderCell> entry = screen->editedReminderCell();
    ASSERT_TRUE(entry->reminder() && entry->reminder()->isNew());
    EXPECT_EQ(screen->navigationItem().rightBarButtonItems()[0]->accessibilityIdentifier(), "done");

    ASSERT_TRUE(typed("Buy milk @shop @home // two litres"));
    ASSERT_TRUE(typed("\n"));
    KPReminders saved = list(errands);
    ASSERT_EQ(titles(saved), (std::vector<std::string> { "Buy milk" }));
    EXPECT_EQ(saved[0]->notes(), "two litres");
    EXPECT_EQ(saved[0]->tags(), (KPReminder::Tags { "home", "shop" }));
    ASSERT_TRUE(screen->editedReminderCell());
    EXPECT_TRUE(screen->editedReminderCell()->edtTitle().isFirstResponder()) << "typing goes on for the next reminder";
    EXPECT_EQ(screen->editedReminderCell()->title(), "");
    EXPECT_EQ(rowTitles(), (std::vector<std::string> { "Buy milk", "+" }));

    ASSERT_TRUE(typed("\n"));
    drainMainLoop();
    EXPECT_FALSE(screen->editedReminderCell()) << "an empty Return ends the entry";
    EXPECT_EQ(titles(list(errands)), (std::vector<std::string> { "Buy milk" }));
    EXPECT_EQ(screen->navigationItem().rightBarButtonItems()[0]->accessibilityIdentifier(), "edit");
}

// What Return reads from a typed title: notes after the first "//", tags after "@", the rest the title.
TEST_F(ListScreenTest, TypedTitlesGiveNotesTagsAndTitle)
{
    struct Case {
        const char* typed;
        const char* notesBefore;
        const char* title;
        const char* notes;
        std::set<std::string> tags;
    } cases[] = {
        { "Call Anna", "", "Call Anna", "", {} },
        { "Call Anna // about the trip", "", "Call Anna ", "about the trip", {} },
        { "Call Anna //\tabout @work ", "first", "Call Anna ", "first\nabout @work", {} },
        { "Shop @home, @work.now", "", "Shop", "", { "home", "work" } },
        { "Plan @to-do @big_day @\xE2\x80\x9Cquoted\xE2\x80\x9D", "", "Plan", "", { "to", "big" } },
        { "@errand", "", "-", "", { "errand" } },
        { "", "", "-", "", {} },
        { "Pay @bills // by Friday", "", "Pay", "by Friday", { "bills" } },
    };
    for (const Case& c : cases) {
        auto reminder = dataSource()->newReminder();
        reminder->setNotes(c.notesBefore);
        KPRemindersViewController::parseTitleForReminder(*reminder, String::fromUTF8(c.typed));
        EXPECT_EQ(reminder->title().utf8(), c.title) << c.typed;
        EXPECT_EQ(reminder->notes().utf8(), c.notes) << c.typed;
        std::set<std::string> tags;
        for (const String& tag : reminder->tags())
            tags.insert(tag.utf8());
        EXPECT_EQ(tags, c.tags) << c.typed;
    }
}

// The tag filter: only reminders with a ticked tag show, and new reminders get the filter's tags.
TEST_F(ListScreenTest, TagFilterShowsTaggedRemindersAndTagsNewOnes)
{
    addReminder(errands, "Groceries", [](KPReminder& r) { r.setTags({ "shop" }); });
    addReminder(errands, "Call mum");
    open(errands);
    screen->showTagsMenu();
    ASSERT_TRUE(screen->tagsChooserView());
    EXPECT_EQ(screen->tagsChooserView()->title(), "Choose Tags");
    screen->tagsChooserView()->setSelectedItems(Array::create({ Value("shop") }));
    screen->itemSelected(Value("shop"), *screen->tagsChooserView());
    ASSERT_TRUE(runUntil([&] { return !screen->refreshInProgress() && rowTitles() == std::vector<std::string> { "Groceries", "+" }; }));
    EXPECT_EQ(screen->newReminderForSection(0)->tags(), (KPReminder::Tags { "shop" }));
    screen->selectNoneTags();
    ASSERT_TRUE(runUntil([&] { return !screen->refreshInProgress() && rowTitles().size() == 3; })) << "None shows all again";
    EXPECT_TRUE(screen->newReminderForSection(0)->tags().empty());
}

// Store changes during an entry wait until it ends, then refresh once within the deferral.
TEST_F(ListScreenTest, StoreChangesWaitForTheEntryToEnd)
{
    addReminder(errands, "Post office");
    open(errands);
    editRow(0, 0);
    addReminder(errands, "Written elsewhere");
    for (int i = 0; i < 3; ++i)
        NotificationCenter::defaultCenter().post(NOTIFICATION_REMINDER_STORE_EXTERNALLY_CHANGED);
    drainMainLoop();
    EXPECT_TRUE(screen->hasPendingRefresh());
    EXPECT_EQ(rowTitles(), (std::vector<std::string> { "Post office", "+" })) << "no reload during the entry";
    screen->stopEditingReminder();
    ASSERT_TRUE(runUntil([&] { return rowTitles().size() == 3; }));
    EXPECT_FALSE(screen->hasPendingRefresh());
}

// A changed list refreshes the screens that show reminders of it, and no other; a screen whose view was
// released listens no more.
TEST_F(ListScreenTest, AChangedListRefreshesTheScreensShowingIt)
{
    addReminder(errands, "Post office");
    auto other = makeList("Garden", false);
    open(errands);
    auto refreshedOnChange = [&](const RefPtr<KPCalendar>& list) {
        LogCapture log;
        NotificationCenter::defaultCenter().post(NOTIFICATION_CALENDAR_CHANGED, Value(list));
        drainMainLoop();
        return log.contains("Refreshed on calendar change");
    };
    EXPECT_FALSE(refreshedOnChange(other));
    EXPECT_TRUE(refreshedOnChange(errands));
    ASSERT_TRUE(runUntil([&] { return !screen->refreshInProgress(); }));
    {
        // A list saved on another thread is compared with the shown groups on the main one.
        LogCapture log;
        std::thread([&] { NotificationCenter::defaultCenter().post(NOTIFICATION_CALENDAR_CHANGED, Value(errands)); }).join();
        EXPECT_TRUE(runUntil([&] { return log.contains("Refreshed on calendar change"); }));
        ASSERT_TRUE(runUntil([&] { return !screen->refreshInProgress(); }));
    }
    screen->setView(nullptr);
    EXPECT_FALSE(refreshedOnChange(errands)) << "the released view stopped the observation";
}

// A reminder that becomes overdue while shown refreshes the screen without any store change; a
// reminder finished by a background run is redrawn in its row, unless it is being typed.
TEST_F(ListScreenTest, OverdueChecksAndBackgroundRunsRedrawRows)
{
    // The clock moves by seconds: the store's echo of the reminder written here may come at any moment,
    // and only within seconds of a change of this process is it known as its own rather than as an
    // outside change that refreshes the list with reminders read afresh.
    VirtualClock clock(utc(2026, 5, 6, 10, 29, 58));
    auto call = addReminder(errands, "Call", [](KPReminder& r) { r.setDueDateComponents(ItemDateComponents { 2026, 5, 6, true, 10, 30, 0 }); });
    open(errands);
    EXPECT_TRUE(screen->checkOverdueReminders()) << "nothing overdue yet";
    Clock::advance(std::chrono::seconds(3));
    EXPECT_FALSE(screen->checkOverdueReminders());
    ASSERT_TRUE(runUntil([&] { return !screen->refreshInProgress(); }));
    KPReminderCell* row = cellAt(0, 0);
    ASSERT_TRUE(row && row->bandDates());
    EXPECT_TRUE(row->reminder()->overdue());

    // The background run's reminder: its row is made again from the reminder.
    RefPtr<KPReminder> shown = row->reminder();
    shown->setTitle("Called");
    NotificationCenter::defaultCenter().post(NOTIFICATION_REMINDER_ACTION_FINISHED_IN_BACKGROUND, Value(shown));
    drainMainLoop();
    ASSERT_TRUE(cellAt(0, 0));
    EXPECT_EQ(cellAt(0, 0)->title(), "Called");

    ASSERT_NO_FATAL_FAILURE(editRow(0, 0));
    shown->setTitle("Typed over");
    NotificationCenter::defaultCenter().post(NOTIFICATION_REMINDER_ACTION_FINISHED_IN_BACKGROUND, Value(shown));
    drainMainLoop();
    EXPECT_EQ(screen->editedReminderCell()->title(), "Called") << "the row being typed is left alone";
}

// The edited reminder's properties are saved with the entry; another reminder's at once.
TEST_F(ListScreenTest, PropertiesOfTheEditedReminderAreSavedWithTheEntry)
{
    auto post = addReminder(errands, "Post office");
    auto bank = addReminder(errands, "Bank");
    open(errands);
    std::optional<IndexPath> postPath = screen->indexPathForReminder(*post);
    ASSERT_TRUE(postPath);
    editRow(postPath->section, postPath->row);
    RefPtr<KPReminder> edited = screen->editedReminderCell()->reminder();
    screen->setReminderPriority(edited, 5);
    EXPECT_EQ(reread(*post)->priority(), 0u) << "not saved while typing";
    screen->stopEditingReminder();
    drainMainLoop();
    EXPECT_EQ(reread(*post)->priority(), 5u) << "the end of the entry saves it";

    std::optional<IndexPath> bankPath = screen->indexPathForReminder(*bank);
    ASSERT_TRUE(bankPath);
    screen->setReminderFlagged(screen->reminderAtIndexPath(*bankPath), true);
    EXPECT_TRUE(reread(*bank)->flagged());

    // No location alarm and none given: nothing changes, nothing is saved.
    auto before = fileText(*bank);
    screen->updateLocationAlarmForReminder(screen->reminderAtIndexPath(*bankPath), nullptr);
    EXPECT_EQ(fileText(*bank), before);
}

// A store that refuses a change is reported, and the screen shows the store again.
TEST_F(ListScreenTest, StoreErrorsAreReportedAndTheTableRefreshed)
{
    auto post = addReminder(errands, "Post office");
    open(errands);
    RefPtr<KPReminder> shown = screen->reminderAtIndexPath({ 0, 0 });
    ASSERT_TRUE(shown);
    String error;
    ASSERT_TRUE(dataSource()->deleteCalendar(*errands, [&](const String& reason) { error = reason; })) << error.utf8();
    screen->setReminderFlagged(shown, true);
    ASSERT_TRUE(runUntil([&] { return presenter->lastAlert() != nullptr; }));
    EXPECT_NE(presenter->lastAlert()->message().utf8().find("has not been saved"), std::string::npos) << presenter->lastAlert()->message().utf8();
    ASSERT_TRUE(runUntil([&] {
        auto shownTitles = rowTitles();
        return !screen->refreshInProgress() && std::find(shownTitles.begin(), shownTitles.end(), "Post office") == shownTitles.end();
    })) << "the refresh shows what the store holds";
}

// Prompt runs keep their answers in the screen, by the run's uid; only result 0 applies the answer,
// any other result changes nothing and the entry resumes.
TEST_F(ListScreenTest, PromptRunsKeepTheirAnswerHandlersInTheScreen)
{
    VirtualClock clock(utc(2026, 5, 6, 10));
    auto post = addReminder(errands, "Post office");
    open(errands);
    editRow(0, 0);
    RefPtr<KPReminder> edited = screen->editedReminderCell()->reminder();

    screen->chooseDueDateForReminder(edited);
    EXPECT_FALSE(screen->editedReminderCell()->commitChanges()) << "the entry pauses for the prompt";
    EXPECT_EQ(screen->reminderForActionID("$$chooseDate$$"), edited);
    // The queued run carries plain values only: a parked run must be able to keep them.
    auto queued = KPActionPerformer::actionPerformer()->queue().takeAllQueuedActions();
    ASSERT_EQ(queued.size(), 1u);
    RefPtr<Dictionary> arguments = queued[0]->arguments();
    ASSERT_TRUE(arguments);
    EXPECT_FALSE(arguments->contains(Value("$$performEndedHandler$$")));
    EXPECT_EQ(arguments->get(Value("reminder")).object(), edited.get());
    EXPECT_TRUE(arguments->get(Value("$in")).isDate());
    screen->chooseDueDateForReminder(edited);
    EXPECT_EQ(screen->runsInFlight(), 1u) << "a second prompt replaces the first one's entry";

    auto promptRun = [&](int64_t result, Value current) {
        auto action = make<KPAction>();
        action->initWithUid("$$chooseDate$$", "Choose Due Date", nullptr, -1);
        auto context = KPRuntimeActionContext::initWithAction(action);
        context->setValueForVariable("$current", current);
        screen->performEnded(context.get(), result);
        drainMainLoop();
    };
    promptRun(2, Value(utc(2026, 7, 1, 15)));
    EXPECT_FALSE(edited->dueDateComponents()) << "a cancelled prompt changes nothing";
    EXPECT_EQ(screen->runsInFlight(), 0u);

    screen->chooseDueDateForReminder(edited);
    promptRun(0, Value(utc(2026, 7, 1, 15)));
    ASSERT_TRUE(edited->dueDateComponents());
    EXPECT_EQ(edited->dueDateComponents()->day, 1);
    EXPECT_EQ(edited->dueDateComponents()->month, 7);
    EXPECT_FALSE(edited->dueDateComponents()->hasTime) << "the day only";
    EXPECT_EQ(screen->runsInFlight(), 0u);

    // A run the screen did not queue is ignored.
    promptRun(0, Value());
    EXPECT_TRUE(edited->dueDateComponents());
}

// The end of a run of a reminder's action: the outcome goes back into the reminder; only success (0) and
// a suspended run (3) complete it.
TEST_F(ListScreenTest, OnlySuccessfulOrSuspendedRunsCompleteTheReminder)
{
    open(errands);
    for (auto [result, completes] : std::vector<std::pair<int64_t, bool>> { { 0, true }, { 1, false }, { 2, false }, { 3, true } }) {
        auto reminder = addReminder(errands, "Water", [](KPReminder& r) {
            auto action = KPAction::actionWithUid("reminder:water", "Water the plants", nullptr, -1, nullptr,
                KPTasks::tasksWithTaskArray({ FlowProbe::create("Main") }), nullptr);
            action->runtimeTasks()->setTasksType(1);
            r.setAction(action);
        });
        RefPtr<KPAction> cached = reminder->action();
        RefPtr<KPAction> runAction = cached->cloneAsNewCopyContext();
        ASSERT_TRUE(runAction);
        runAction->setEnableLog(true);
        auto context = KPRuntimeActionContext::initWithAction(runAction);
        screen->actionRunEnded(*context, result, reminder);
        auto stored = reread(*reminder);
        EXPECT_EQ(stored->isCompleted(), completes) << "result " << result;
        EXPECT_EQ(stored->title(), "Water the plants") << "the action's name, as the title was not typed";
        EXPECT_TRUE(stored->action() && stored->action()->enableLog()) << "the run's flags are kept";
        // The scheduler's and other screens' threads may hold the cached action: it is replaced, never changed.
        EXPECT_FALSE(cached->enableLog()) << "result " << result;
        EXPECT_NE(reminder->action().get(), cached.get()) << "result " << result;
    }
}

// A new action given to the reminder being typed names it, when its title was not typed, and ends the
// entry; removing the action of a reminder titled with the action's name gives it the long name; the
// glance size already in use saves nothing; "skip action" completes without a run.
TEST_F(ListScreenTest, AttachingRemovingAndSizingAReminderAction)
{
    auto watering = [](const char* uid) {
        auto action = KPAction::actionWithUid(uid, "Water", nullptr, -1, nullptr,
            KPTasks::tasksWithTaskArray({ FlowProbe::create("Main") }), nullptr);
        action->runtimeTasks()->setTasksType(1);
        action->setLongName("Water the plants");
        return action;
    };
    open(errands);
    screen->newReminder();
    drainMainLoop();
    ASSERT_TRUE(screen->editedReminderCell());
    screen->setAction(watering("attached"), screen->editedReminderCell()->reminder(), true, nullptr);
    drainMainLoop();
    EXPECT_FALSE(screen->editedReminderCell()) << "a new action ends the entry";
    KPReminders saved = list(errands);
    ASSERT_EQ(titles(saved), (std::vector<std::string> { "Water the plants" }));
    ASSERT_TRUE(saved[0]->action());
    bool hasReminderInput = false;
    if (RefPtr<Array> inputs = saved[0]->action()->inputArgumentList()) {
        for (const Value& input : inputs->items()) {
            if (auto* named = dynamic_cast<KPNamedValue*>(input.object()); named && named->name() == String("reminder"))
                hasReminderInput = true;
        }
    }
    EXPECT_TRUE(hasReminderInput);

    // A reminder's action names it until a title is typed: these titles are set after their actions.
    auto named = addReminder(errands, "Water", [&](KPReminder& r) { r.setAction(watering("named")); r.setTitle("Water"); });
    screen->refresh();
    ASSERT_TRUE(runUntil([&] { return !screen->refreshInProgress() && rowTitles().size() == 3; }));
    std::optional<IndexPath> path = screen->indexPathForReminder(*named);
    ASSERT_TRUE(path);
    editRow(path->section, path->row);
    RefPtr<KPReminder> edited = screen->editedReminderCell()->reminder();
    screen->removeActionForReminder(edited, false);
    EXPECT_EQ(screen->editedReminderCell()->title(), "Water the plants");
    screen->stopEditingReminder();
    drainMainLoop();
    auto stored = reread(*named);
    EXPECT_EQ(stored->title(), "Water the plants");
    EXPECT_FALSE(stored->action());

    auto sized = addReminder(errands, "Sized", [&](KPReminder& r) { r.setAction(watering("sized")); r.setTitle("Sized"); });
    screen->refresh();
    ASSERT_TRUE(runUntil([&] { return !screen->refreshInProgress() && screen->indexPathForReminder(*sized); }));
    RefPtr<KPReminder> shown = screen->reminderAtIndexPath(*screen->indexPathForReminder(*sized));
    ASSERT_TRUE(shown && shown->action());
    int64_t size = shown->action()->actionIconSize();
    shown->setTitle("Not to be saved");
    screen->changeGlanceSizeForReminder(shown, size);
    drainMainLoop();
    EXPECT_EQ(reread(*sized)->title(), "Sized") << "the size in use changes nothing";
    shown->setTitle("Sized");
    RefPtr<KPAction> cachedSize = shown->action();
    int64_t otherSize = size == 2 ? 1 : 2;
    screen->changeGlanceSizeForReminder(shown, otherSize);
    drainMainLoop();
    EXPECT_EQ(reread(*sized)->action()->actionIconSize(), otherSize);
    EXPECT_EQ(cachedSize->actionIconSize(), size) << "a new version replaces the cached action";

    screen->toggleCompletedReminder(shown, true);
    EXPECT_EQ(screen->runsInFlight(), 0u) << "skipping the action runs nothing";
    drainMainLoop();
    EXPECT_TRUE(reread(*sized)->isCompleted());
}

// A reminder's action runs through the performer when its completion control is tapped; the run's
// own result decides: success and a suspended run complete the reminder, a failure leaves it open.
// Either way the run's outcome comes back into the reminder, which is saved.
TEST_F(ListScreenTest, TheCompletionControlRunsTheActionThroughThePerformer)
{
    auto performer = KPActionPerformer::actionPerformer();
    performer->setActive(true);
    struct Case {
        int32_t result;
        bool completes;
    } cases[] = { { 0, true }, { 1, false }, { 3, true } };
    for (const Case& c : cases) {
        auto seen = std::make_shared<std::atomic<int>>(0);
        // The uid's shape is the one the reminders manager hands out, which it trusts.
        std::string uid = "reminder:3C6B8E2A-1F4D-4A7B-9C2E-5D8F0A1B2C3" + std::to_string(c.result);
        auto reminder = addReminder(errands, "Water", [&](KPReminder& r) {
            auto probe = FlowProbe::create("Main", [seen, result = c.result](KPRuntimeActionContext& context, FlowProbe&) {
                auto given = context.valueForVariable("reminder").asRef<KPReminder>();
                if (given && given->title() == String("Water the plants"))
                    ++*seen;
                context.setValueForVariable("$glance", Value(make<KPGlance>()));
                return result;
            });
            auto action = KPAction::actionWithUid(String::fromUTF8(uid), "Water the plants", nullptr, -1, nullptr,
                KPTasks::tasksWithTaskArray({ probe }), nullptr);
            action->runtimeTasks()->setTasksType(1);
            r.setAction(action);
        });
        open(errands);
        std::optional<IndexPath> path = screen->indexPathForReminder(*reminder);
        ASSERT_TRUE(path);
        KPReminderCell* cell = cellAt(path->section, path->row);
        ASSERT_TRUE(cell);
        ASSERT_TRUE(driver().tap(cell->completionView()));
        ASSERT_TRUE(runUntil([&] { return reread(*reminder)->action() && reread(*reminder)->action()->glance(); }))
            << "result " << c.result << ": " << seen->load() << " runs seen, " << screen->runsInFlight() << " in flight, "
            << performer->queue().count() << " queued, " << presenter->presentedControllers().size() << " shown, last "
            << (presenter->presentedControllers().empty() ? "" : presenter->presentedControllers().back()->className().utf8())
            << (presenter->lastAlert() ? " alert " + presenter->lastAlert()->message().utf8() : "")
            << (reread(*reminder)->action() ? " with its action" : " without its action");
        auto stored = reread(*reminder);
        EXPECT_EQ(seen->load(), 1) << "the run had the reminder in its \"reminder\" variable";
        EXPECT_EQ(stored->isCompleted(), c.completes) << "result " << c.result;
        EXPECT_EQ(stored->title(), "Water the plants") << "the title was not typed: the action's name";
        EXPECT_EQ(screen->runsInFlight(), 0u);
        dataSource()->deleteReminder(*stored, nullptr);
        screen->dismissViewController(false);
        drainMainLoop();
    }

    // "Complete (Skip Action)" completes without a run; un-completing runs nothing either.
    auto skipped = std::make_shared<std::atomic<int>>(0);
    auto reminder = addReminder(errands, "Skip", [&](KPReminder& r) {
        auto probe = FlowProbe::create("Main", [skipped](KPRuntimeActionContext&, FlowProbe&) { ++*skipped; return 0; });
        auto action = KPAction::actionWithUid("reminder:3C6B8E2A-1F4D-4A7B-9C2E-5D8F0A1B2C39", "Skip", nullptr, -1, nullptr, KPTasks::tasksWithTaskArray({ probe }), nullptr);
        action->runtimeTasks()->setTasksType(1);
        r.setAction(action);
    });
    open(errands);
    RefPtr<KPReminder> shown = screen->reminderAtIndexPath(*screen->indexPathForReminder(*reminder));
    auto menu = screen->contextActionMenuGroupForReminder(shown);
    for (const auto& entry : menu->actions()) {
        if (entry->title() == String("Complete (Skip Action)"))
            entry->handler()(*entry);
    }
    drainMainLoop();
    EXPECT_TRUE(reread(*reminder)->isCompleted());
    screen->toggleCompletedReminder(shown, false);
    drainMainLoop();
    EXPECT_FALSE(reread(*reminder)->isCompleted());
    EXPECT_EQ(screen->runsInFlight(), 0u);
    EXPECT_EQ(skipped->load(), 0);
}

// The favorites chooser as a person uses it: opened over the screen, it answers with one action.
class AnsweringChooser final : public KPFavoritesChooser {
public:
    RefPtr<ViewController> present(const RefPtr<ViewController>& parent, std::shared_ptr<KPFavoritesChooserDelegate> delegate) override
    {
        return present(parent, std::move(delegate), KPFavoritesChooserOptions());
    }
    RefPtr<ViewController> present(const RefPtr<ViewController>& parent, std::shared_ptr<KPFavoritesChooserDelegate> delegate,
        const KPFavoritesChooserOptions&) override
    {
        ++opened;
        over = parent;
        delegate->favoriteChosen(answer, false);
        return parent;
    }
    RefPtr<KPAction> answer;
    RefPtr<ViewController> over;
    int opened { 0 };
};

// The action editor of `orvex reminders`: "Choose" attaches a copy of the chosen action as the
// reminder's own (its uid and "reminder" input) and leaves the stored one as it is; "Add Action" while
// typing does the same and the new action ends the entry; without an editor the entries do nothing.
TEST_F(ListScreenTest, TheHostsActionEditorChoosesTheReminderAction)
{
    auto post = addReminder(errands, "Post office");
    open(errands);
    auto tapMenu = [&](const char* title) {
        auto menu = screen->contextActionMenuGroupForReminder(screen->reminderAtIndexPath({ 0, 0 }));
        auto group = submenu(*menu, "Action");
        ASSERT_TRUE(group);
        for (const auto& entry : group->actions()) {
            if (entry->title() == String(title)) {
                entry->handler()(*entry);
                drainMainLoop();
                return;
            }
        }
        ADD_FAILURE() << "no entry " << title;
    };
    EXPECT_FALSE(screen->hasEditActionForReminder());
    tapMenu("Choose");
    EXPECT_FALSE(reread(*post)->action()) << "without the host's editor nothing happens";

    auto chooser = make<AnsweringChooser>();
    KPFavoritesChooser::setChooser(chooser);
    HostRemindersActivity::ActionEditor editor;
    auto stored = KPAction::actionWithUid("5C4B3A29-1807-4F6E-9D5C-4B3A29180706", "Send the parcel", nullptr, -1, nullptr,
        KPTasks::tasksWithTaskArray({ FlowProbe::create("Main") }), nullptr);
    chooser->answer = stored;
    ASSERT_TRUE(screen->hasEditActionForReminder());
    tapMenu("Choose");
    EXPECT_EQ(chooser->over, RefPtr<ViewController>(screen));
    auto saved = reread(*post);
    ASSERT_TRUE(saved->action());
    EXPECT_TRUE(KPReminderUtils::isReminderActionUID(saved->action()->uid())) << saved->action()->uid().utf8();
    EXPECT_EQ(saved->action()->name(), "Send the parcel");
    EXPECT_EQ(stored->uid(), "5C4B3A29-1807-4F6E-9D5C-4B3A29180706") << "the stored action is left as it is";
    bool hasInput = false;
    if (RefPtr<Array> inputs = saved->action()->inputArgumentList()) {
        for (const Value& input : inputs->items())
            hasInput |= input.as<KPNamedValue>() && input.as<KPNamedValue>()->name() == String("reminder");
    }
    EXPECT_TRUE(hasInput) << "the action declares its \"reminder\" input";

    // Typing a reminder: "Add Action" pauses the entry and asks the editor; a new action whose name
    // becomes the untyped title ends the entry and saves it.
    auto bank = addReminder(errands, "Bank");
    screen->refresh();
    ASSERT_TRUE(runUntil([&] { return !screen->refreshInProgress() && screen->indexPathForReminder(*bank); }));
    std::optional<IndexPath> bankPath = screen->indexPathForReminder(*bank);
    editRow(bankPath->section, bankPath->row);
    screen->chooseAction();
    ASSERT_TRUE(runUntil([&] { return !screen->editedReminderCell(); })) << "a new action ends the entry";
    EXPECT_EQ(chooser->opened, 2);
    auto banked = reread(*bank);
    ASSERT_TRUE(banked->action());
    EXPECT_EQ(banked->title(), "Send the parcel");
    KPFavoritesChooser::setChooser(nullptr);
}

// Ticked reminders move or copy to the list chosen from the move button's chooser: templates come
// last, the segment picks moving or copying, a move into the list a reminder is in skips it, and a copy
// into its own list makes a duplicate.
TEST_F(ListScreenTest, MovingAndCopyingTickedRemindersThroughTheListChooser)
{
    auto home = makeList("Home");
    auto trip = makeList("Trip", true);
    auto post = addReminder(errands, "Post office");
    auto bank = addReminder(errands, "Bank");
    open(errands);
    screen->setEditing(true);
    drainMainLoop();

    auto tick = [&](const RefPtr<KPReminder>& reminder) {
        std::optional<IndexPath> path = screen->indexPathForReminder(*reminder);
        ASSERT_TRUE(path);
        KPReminderCell* cell = cellAt(path->section, path->row);
        ASSERT_TRUE(cell);
        cell->startEditing();
        drainMainLoop();
        EXPECT_TRUE(screen->isSelectedReminder(*reminder));
    };
    auto choose = [&](const char* list, bool copy) {
        ASSERT_FALSE(UIBarButtonItemExtended::altHidden(*screen->button("move")));
        screen->moveSelectedReminders();
        drainMainLoop();
        RefPtr<KPChooserView> chooser = screen->listChooserView();
        ASSERT_TRUE(chooser);
        EXPECT_EQ(chooser->title(), "Select List to");
        std::vector<std::string> names;
        for (const Value& item : chooser->items()->items())
            names.push_back(screen->itemName(item, *chooser).utf8());
        ASSERT_EQ(names.size(), 3u);
        EXPECT_EQ(names.back(), "Trip") << "templates after the lists";
        auto* segments = dynamic_cast<SegmentedControl*>(chooser->customData().object());
        ASSERT_TRUE(segments);
        EXPECT_EQ(chooser->tableView().tableHeaderView().get(), segments) << "the control heads the list";
        EXPECT_FALSE(chooser->navigationItem().titleView());
        EXPECT_EQ(segments->titleForSegmentAtIndex(0), "Move Reminder(s)");
        EXPECT_EQ(segments->titleForSegmentAtIndex(1), "Copy Reminder(s)");
        EXPECT_EQ(segments->selectedSegmentIndex(), 0) << "moving first";
        if (copy)
            segments->setSelectedSegmentIndex(1);
        std::optional<size_t> row;
        for (size_t index = 0; index < names.size(); ++index) {
            if (names[index] == list)
                row = index;
        }
        ASSERT_TRUE(row);
        // The row's tap.
        chooser->willSelectRowAtIndexPath(chooser->tableView(), { 0, *row });
        drainMainLoop();
        EXPECT_FALSE(screen->listChooserView()) << "the chooser closes";
        EXPECT_TRUE(screen->selectedReminders().empty());
    };

    tick(screen->reminderAtIndexPath(*screen->indexPathForReminder(*post)));
    choose("Home", false);
    EXPECT_EQ(titles(list(home)), (std::vector<std::string> { "Post office" }));
    EXPECT_EQ(titles(list(errands)), (std::vector<std::string> { "Bank" }));

    ASSERT_TRUE(runUntil([&] { return !screen->refreshInProgress() && rowTitles() == std::vector<std::string> { "Bank", "+" }; }));
    std::string before = fileText(*bank);
    tick(screen->reminderAtIndexPath({ 0, 0 }));
    choose("Errands", false);
    EXPECT_EQ(fileText(*bank), before) << "moving into its own list leaves it alone";

    ASSERT_TRUE(runUntil([&] { return !screen->refreshInProgress(); }));
    tick(screen->reminderAtIndexPath({ 0, 0 }));
    choose("Errands", true);
    EXPECT_EQ(titles(list(errands)), (std::vector<std::string> { "Bank", "Bank" })) << "a copy into its own list";

    ASSERT_TRUE(runUntil([&] { return !screen->refreshInProgress() && rowTitles().size() == 3; }));
    tick(screen->reminderAtIndexPath({ 0, 0 }));
    choose("Trip", true);
    EXPECT_EQ(titles(list(trip)), (std::vector<std::string> { "Bank" }));
    EXPECT_EQ(list(errands).size(), 2u) << "copying keeps the original";
}

// The location prompts run their tasks through the performer: the place confirmed in the picker
// becomes the reminder's location alarm, keeping whether it fires on leaving; the proximity key turns
// it to arriving; the end of the entry saves the alarm into the file.
TEST_F(ListScreenTest, LocationPromptsAndProximityKeys)
{
    auto post = addReminder(errands, "Post office", [](KPReminder& r) {
        CalendarAlarm alarm;
        alarm.structuredLocation = CalendarStructuredLocation { "Office", 53.54, 9.98, 0 };
        alarm.proximity = CalendarAlarm::Proximity::Leave;
        r.addAlarm(alarm);
    });
    open(errands);
    KPActionPerformer::actionPerformer()->setActive(true);
    editRow(0, 0);
    RefPtr<KPReminder> edited = screen->editedReminderCell()->reminder();
    auto shownPicker = [&] { return shownScreen<KPLocationViewController>(); };
    auto pickerShown = [&] { return shownPicker() != nullptr; };
    screen->editLocationAlarmForReminder(edited);
    EXPECT_FALSE(screen->editedReminderCell()->commitChanges());
    ASSERT_TRUE(runUntil(pickerShown)) << "the prompt shows the location picker";
    String title = shownPicker()->title();
    shownPicker()->doSave();
    ASSERT_TRUE(runUntil([&] { return screen->runsInFlight() == 0 && screen->editedReminderCell() && screen->editedReminderCell()->commitChanges(); }))
        << "the entry resumes after the answer";
    EXPECT_EQ(title, "Change Location");
    ASSERT_EQ(edited->alarms().size(), 1u);
    ASSERT_TRUE(edited->alarms()[0].structuredLocation);
    EXPECT_NEAR(edited->alarms()[0].structuredLocation->latitude, 53.54, 1e-6);
    EXPECT_EQ(edited->alarms()[0].proximity, CalendarAlarm::Proximity::Leave) << "leaving stays leaving";
    ASSERT_TRUE(screen->editedReminderCell()->bandLocationAlarm());
    EXPECT_EQ(screen->editedReminderCell()->bandLocationAlarm()->title().utf8().rfind("Leaving: ", 0), 0u);

    // The location key's proximity sub-key: "Leave" now, a tap turns it to arriving.
    auto locationKeys = barKeys()[1]->keyboardActions();
    std::vector<std::string> names = keyTitles(locationKeys);
    EXPECT_EQ(names, (std::vector<std::string> { "|Current", "|Define", "|Choose", "|Leave", "|Delete" }));
    locationKeys[3]->handler()(*locationKeys[3]);
    drainMainLoop();
    EXPECT_EQ(edited->alarms()[0].proximity, CalendarAlarm::Proximity::Enter);
    EXPECT_EQ(screen->editedReminderCell()->bandLocationAlarm()->title().utf8().rfind("Entering: ", 0), 0u);
    EXPECT_EQ(keyTitles(barKeys()[1]->keyboardActions())[3], "|Enter") << "the keys are rebuilt";

    screen->stopEditingReminder();
    drainMainLoop();
    EXPECT_NE(fileText(*post).find("PROXIMITY:ARRIVE"), std::string::npos) << fileText(*post);
    EXPECT_EQ(reread(*post)->alarms().size(), 1u);
}

// The keyboard bar's six keys for the typed reminder, and what their sub-keys do.
TEST_F(ListScreenTest, KeyboardBarKeys)
{
    VirtualClock clock(utc(2026, 5, 8, 10)); // a Friday
    addReminder(errands, "Other", [](KPReminder& r) { r.setTags({ "office", "work" }); });
    auto post = addReminder(errands, "Post office", [](KPReminder& r) { r.setTags({ "home" }); });
    open(errands);
    std::optional<IndexPath> path = screen->indexPathForReminder(*post);
    ASSERT_TRUE(path);
    editRow(path->section, path->row);
    RefPtr<KPReminder> edited = screen->editedReminderCell()->reminder();
    auto keys = barKeys();
    ASSERT_EQ(keys.size(), 6u);
    EXPECT_TRUE(keys[0]->keyboardActions().empty()) << "no action, no suggestions: a single key";

    EXPECT_EQ(keyTitles(keys[2]->keyboardActions()), (std::vector<std::string> { "8 May|Today", "9 May|Tomorrow", "|Custom" }))
        << "on a Friday the weekend is tomorrow";
    EXPECT_EQ(keyTitles(keys[3]->keyboardActions()),
        (std::vector<std::string> { "\xE2\xA8\xAF|None", "!|Low", "!!|Medium", "!!!|High" }));
    // The reminder's own tags first, then the others the store knows.
    auto tagKeys = keyTitles(keys[4]->keyboardActions());
    ASSERT_GE(tagKeys.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(tagKeys.begin(), tagKeys.begin() + 2), (std::vector<std::string> { "+", "home" }));
    EXPECT_EQ(std::count(tagKeys.begin(), tagKeys.end(), "work"), 1);
    EXPECT_EQ(std::count(tagKeys.begin(), tagKeys.end(), "office"), 1);
    size_t workIndex = std::find(tagKeys.begin(), tagKeys.end(), "work") - tagKeys.begin();

    auto tap = [&](const RefPtr<KPSupplementalKeyboardKeyAction>& key) {
        key->handler()(*key);
        key->update();
        drainMainLoop();
    };
    tap(keys[3]->keyboardActions()[2]);
    EXPECT_EQ(edited->priority(), 5u);
    keys = barKeys();
    EXPECT_TRUE(keys[3]->isSelected());

    RefPtr<KPSupplementalKeyboardKeyAction> work = barKeys()[4]->keyboardActions()[workIndex];
    tap(work);
    EXPECT_EQ(edited->tags(), (KPReminder::Tags { "home", "work" }));
    EXPECT_TRUE(work->isSelected());
    tap(work);
    EXPECT_EQ(edited->tags(), (KPReminder::Tags { "home" }));

    RefPtr<KPSupplementalKeyboardKeyAction> tomorrow = barKeys()[2]->keyboardActions()[1];
    tap(tomorrow);
    ASSERT_TRUE(edited->dueDateComponents());
    EXPECT_EQ(edited->dueDateComponents()->day, 9);
    tap(barKeys()[2]->keyboardActions()[1]);
    EXPECT_FALSE(edited->dueDateComponents()) << "tapping the selected day clears it";

    // Suggestions: the key is titled with the action's name as stored, never expanded.
    auto action = make<KPAction>();
    action->initWithUid("call", "Call $(clipboard)", nullptr, -1);
    auto suggestion = KPReminderActionSuggestion::suggestionWithAction(action, nullptr, 25, false);
    screen->reminderActionSuggestionsAvailable(*screen->reminderActionSuggestions(), { suggestion });
    drainMainLoop();
    keys = barKeys();
    EXPECT_EQ(keyTitles(keys[0]->keyboardActions()), (std::vector<std::string> { "Add Action", "Call $(clipboard)" }));
}

// The keyboard bar as drawn while a reminder is typed, with the action key's row open: the first-row keys
// stand 10 pt clear either side without a dropped shadow; the suggestion key keeps its title 8 pt right
// of its icon.
TEST_F(ListScreenTest, GoldenReminderKeyboardBar)
{
    VirtualClock clock(utc(2026, 5, 6, 10));
    auto post = addReminder(errands, "Post office", [](KPReminder& r) {
        r.setTags({ "home" });
        r.setPriority(1);
    });
    open(errands);
    std::optional<IndexPath> path = screen->indexPathForReminder(*post);
    ASSERT_TRUE(path);
    editRow(path->section, path->row);
    auto action = make<KPAction>();
    action->initWithUid("call", "Call", nullptr, -1);
    auto suggestion = KPReminderActionSuggestion::suggestionWithAction(action, nullptr, 25, true);
    screen->reminderActionSuggestionsAvailable(*screen->reminderActionSuggestions(), { suggestion });
    drainMainLoop();
    RefPtr<KPSupplementalKeyboard> bar = screen->supplementalKeyboard();
    ASSERT_TRUE(bar);
    auto keys = barKeys();
    ASSERT_EQ(keys.size(), 6u);
    ASSERT_EQ(keys[0]->keyboardActions().size(), 2u);
    bar->keyboardActionTapped(*keys[0], bar->firstKeyboardRow());
    drainMainLoop();
    ASSERT_FALSE(bar->secondKeyboardRowHidden());
    auto canvas = make<View>(Rect { {}, { 375, KPSupplementalKeyboard::firstRowHeight + KPSupplementalKeyboard::secondRowHeight } });
    canvas->setBackgroundColor(Color::create(209.0 / 255, 213.0 / 255, 217.0 / 255));
    RefPtr<View> formerParent = bar->superview();
    Rect formerFrame = bar->frame();
    bar->removeFromSuperview();
    bar->setFrame(canvas->bounds());
    canvas->addSubview(bar);
    canvas->layoutIfNeeded();
    bar->firstKeyboardRow().layoutIfNeeded();
    bar->secondKeyboardRow().layoutIfNeeded();
    expectMatchesGolden(*canvas->snapshot(2), "reminder-keyboard-bar");
    bar->removeFromSuperview();
    bar->setFrame(formerFrame);
    if (formerParent)
        formerParent->addSubview(bar);
}

// The layout's Done button is there from the start, hidden, and ends the entry in place; the keyboard's
// will-show and did-hide are observed with its did-show from the view's load until the screen goes.
TEST_F(ListScreenTest, TheLayoutsDoneAndTheKeyboardObservers)
{
    auto& center = NotificationCenter::defaultCenter();
    const char* keyboardNames[] = { "UIKeyboardWillShowNotification", "UIKeyboardDidShowNotification", "UIKeyboardDidHideNotification" };
    std::map<std::string, size_t> before;
    for (const char* name : keyboardNames)
        before[name] = center.observerCount(name);
    open(errands);
    for (const char* name : keyboardNames)
        EXPECT_EQ(center.observerCount(name), before[name] + 1) << name;

    BarButtonItem* done = screen->button("layoutDone");
    ASSERT_TRUE(done);
    EXPECT_EQ(done->systemItem(), BarButtonItem::SystemItem::Done);
    EXPECT_TRUE(UIBarButtonItemExtended::altHidden(*done));
    EXPECT_FALSE(done->tap()) << "hidden, it takes no tap";
    editRow(0, 0);
    UIBarButtonItemExtended::setAltHidden(*done, false);
    EXPECT_TRUE(done->tap());
    drainMainLoop();
    EXPECT_FALSE(screen->editedReminderCell()) << "its action ends the entry";

    // Kept alive, the screen still lets go of the keyboard when it leaves.
    RefPtr<KPRemindersViewController> kept = screen;
    closeScreen();
    for (const char* name : keyboardNames)
        EXPECT_EQ(center.observerCount(name), before[name]) << name;
    ASSERT_TRUE(kept->isViewLoaded());
}

// The reminder editor cancelled over a paused entry leaves the entry as it was: the row keeps the typed
// text and its new reminder, nothing is saved, and typing on saves it.
TEST_F(ListScreenTest, ACancelledEditorLeavesThePausedEntryAsItWas)
{
    addReminder(errands, "Post office");
    open(errands);
    struct Opened {
        RefPtr<KPReminder> reminder;
        bool focusTags { false };
    };
    auto opened = std::make_shared<std::vector<Opened>>();
    KPRemindersViewController::setReminderEditorPresenter(
        [opened](KPRemindersViewController&, const RefPtr<KPReminder>& reminder, size_t, bool, bool focusTags) {
            opened->push_back({ reminder, focusTags });
        });
    struct Restore {
        ~Restore() { KPRemindersViewController::setReminderEditorPresenter({}); }
    } restore;
    editRow(0, 1);
    RefPtr<KPReminderCell> entry = screen->editedReminderCell();
    ASSERT_TRUE(typed("Buy milk"));
    RefPtr<KPReminder> typing = entry->reminder();
    ASSERT_TRUE(typing && typing->isNew());

    screen->editReminder(true);
    ASSERT_EQ(opened->size(), 1u);
    EXPECT_EQ((*opened)[0].reminder, typing);
    EXPECT_TRUE((*opened)[0].focusTags);
    // The editor takes the keyboard from the row, as a presented screen does.
    entry->edtTitle().resignFirstResponder();
    drainMainLoop();
    screen->reminderEditorFinished(false, typing, 0, true);
    drainMainLoop();

    EXPECT_EQ(titles(list(errands)), (std::vector<std::string> { "Post office" })) << "nothing saved";
    EXPECT_EQ(screen->editedReminderCell(), entry.get());
    EXPECT_EQ(cellAt(0, 1), entry.get()) << "the entry row is the one shown";
    EXPECT_EQ(entry->reminder(), typing);
    EXPECT_EQ(entry->title(), "Buy milk");

    entry->startEditing();
    drainMainLoop();
    ASSERT_TRUE(entry->edtTitle().isFirstResponder());
    ASSERT_TRUE(typed("\n"));
    drainMainLoop();
    std::vector<std::string> saved = titles(list(errands));
    EXPECT_EQ(std::set<std::string>(saved.begin(), saved.end()), (std::set<std::string> { "Buy milk", "Post office" }));
}

// The reminder's menu, the swipe actions and the selection with its batch commands.
TEST_F(ListScreenTest, MenuSwipesAndSelection)
{
    auto post = addReminder(errands, "Post office", [](KPReminder& r) { r.setPriority(9); });
    auto bank = addReminder(errands, "Bank", [](KPReminder& r) { r.setCompleted(true); });
    open(errands);
    screen->remindersViewGroupDataSource()->setShowCompletedReminders(true);
    screen->refresh();
    ASSERT_TRUE(runUntil([&] { return !screen->refreshInProgress() && rowTitles().size() == 3; }));

    std::optional<IndexPath> postPath = screen->indexPathForReminder(*post);
    ASSERT_TRUE(postPath);
    RefPtr<KPReminder> shownPost = screen->reminderAtIndexPath(*postPath);
    auto menu = screen->contextActionMenuGroupForReminder(shownPost);
    EXPECT_EQ(menu->title(), "Post office");
    EXPECT_EQ(menuTitles(*menu), (std::vector<std::string> { "Action", "Complete", "Priority", "Flag", "Delete" }));
    EXPECT_EQ(menuTitles(*submenu(*menu, "Action")), (std::vector<std::string> { "Choose" }));
    EXPECT_EQ(menuTitles(*submenu(*menu, "Priority")),
        (std::vector<std::string> { "None ", "Low \xE2\x9C\x93", "Medium ", "High " }));
    EXPECT_EQ(menu->actions().back()->style(), KPContextMenuAction::Destructive);

    auto swipes = table().trailingSwipeActions(*postPath);
    ASSERT_EQ(swipes.size(), 2u);
    EXPECT_EQ(swipes[0]->title(), "Delete");
    EXPECT_EQ(swipes[0]->style(), ContextualAction::Style::Destructive);
    EXPECT_EQ(swipes[1]->title(), "More...");
    EXPECT_TRUE(swipes[1]->backgroundColor()->isEqual(*Color::create(0.5, 0.5, 1, 1)));
    EXPECT_TRUE(table().trailingSwipeActions({ 0, 2 }).empty()) << "none on the add row";
    editRow(0, 2);
    EXPECT_TRUE(table().trailingSwipeActions(*postPath).empty()) << "none while a reminder is typed";
    screen->stopEditingReminder();
    drainMainLoop();

    // One open and one completed reminder: the complete button flips both, without a question.
    screen->setEditing(true);
    screen->selectAllReminders();
    EXPECT_EQ(screen->selectedReminders().size(), 2u);
    EXPECT_FALSE(UIBarButtonItemExtended::altHidden(*screen->button("complete")));
    screen->completeSelectedRemindersWithPrompt();
    drainMainLoop();
    EXPECT_TRUE(presenter->presentedAlerts().empty());
    EXPECT_TRUE(reread(*post)->isCompleted());
    EXPECT_FALSE(reread(*bank)->isCompleted());
    EXPECT_TRUE(screen->selectedReminders().empty());

    // Deleting asks first; No keeps everything, the selection too.
    ASSERT_TRUE(runUntil([&] { return !screen->refreshInProgress(); }));
    screen->selectAllReminders();
    presenter->tapActionWithTitle("No");
    screen->deleteSelectedRemindersWithPrompt();
    ASSERT_TRUE(runUntil([&] { return presenter->pendingAnswerCount() == 0; }));
    EXPECT_EQ(presenter->lastAlert()->message(), "Would you like to delete 2 reminders?");
    EXPECT_EQ(list(errands, true).size(), 2u);
    EXPECT_EQ(screen->selectedReminders().size(), 2u);
    presenter->tapActionWithTitle("Yes");
    screen->deleteSelectedRemindersWithPrompt();
    ASSERT_TRUE(runUntil([&] { return list(errands, true).empty(); }));
}

// A list the store does not know shows nothing, so Select All and Delete delete nothing.
TEST_F(ListScreenTest, AnUnknownListShowsAndDeletesNothing)
{
    auto gone = makeList("Gone");
    addReminder(errands, "Keep me");
    String error;
    ASSERT_TRUE(dataSource()->deleteCalendar(*gone, [&](const String& reason) { error = reason; })) << error.utf8();
    open(gone);
    screen->setEditing(true);
    screen->selectAllReminders();
    EXPECT_TRUE(screen->selectedReminders().empty());
    screen->deleteSelectedReminders();
    drainMainLoop();
    EXPECT_EQ(titles(list(errands)), (std::vector<std::string> { "Keep me" }));
}

// The cell's date line and status, by the rules of the row.
TEST_F(ListScreenTest, CellDateAndStatusTexts)
{
    VirtualClock clock(utc(2026, 5, 6, 10));
    struct Case {
        std::optional<Date> date;
        int32_t relative;
        bool showDate;
        bool showTime;
        const char* expected;
    } cases[] = {
        { std::nullopt, -3, true, false, "Weekend" },
        { std::nullopt, 5, true, false, "in 5 days" },
        { std::nullopt, -1, true, false, "Today" },
        { utc(2026, 5, 5, 9, 30), 0, true, true, "Yesterday, 9:30\xE2\x80\xAF" "AM" },
        { utc(2026, 5, 7, 9, 30), 0, false, true, "9:30\xE2\x80\xAF" "AM" },
        { utc(2026, 5, 20, 9, 30), 0, true, false, "5/20/26" },
    };
    for (const Case& c : cases) {
        String text = KPReminderCell::formatDate(c.date, c.relative, c.showDate, c.showTime, "UTC");
        // Locales differ in the space before AM; compare with plain spaces.
        std::string got = text.utf8();
        std::string want = c.expected;
        for (std::string* s : { &got, &want }) {
            for (size_t at; (at = s->find("\xE2\x80\xAF")) != std::string::npos;)
                s->replace(at, 3, " ");
        }
        EXPECT_EQ(got, want) << c.relative;
    }

    auto plain = addReminder(errands, "Plain");
    auto marked = addReminder(errands, "Marked", [](KPReminder& r) { r.setPriority(1); r.setFlagged(true); });
    EXPECT_TRUE(KPReminderCell::statusMarkup(plain.get()).isEmpty());
    EXPECT_EQ(KPReminderCell::statusMarkup(marked.get()).utf8(), "<priority>!!!</priority> <flag>\xE2\x9A\x91</flag>");

    open(errands);
    for (size_t row = 0; row < 2; ++row) {
        KPReminderCell* cell = cellAt(0, row);
        ASSERT_TRUE(cell);
        bool isMarked = cell->reminder()->title() == String("Marked");
        EXPECT_EQ(cell->lblPriority().isHidden(), !isMarked);
        EXPECT_EQ(cell->titleLeft(), isMarked ? 45 : 20);
        EXPECT_FALSE(cell->bandDates()) << "no due date, not completed: no date line";
        if (isMarked) {
            cell->setAccessoryType(TableViewCell::AccessoryType::DetailButton);
            EXPECT_TRUE(cell->lblPriority().isHidden()) << "the accessory hides the status";
            cell->setAccessoryType(TableViewCell::AccessoryType::None);
        }
        cell->willTransitionToState(KPReminderCell::StateShowingDeleteConfirmation);
        EXPECT_TRUE(cell->edtTitle().isEditable()) << "the delete confirmation alone changes nothing";
    }
}

// Each section's header shows its group's title (styled where the group styles it) in the group's
// title colour and the system font six points larger; the bar's large titles take the list's colour.
TEST_F(ListScreenTest, SectionHeadersAndLargeTitlesTakeTheColoursOfGroupsAndList)
{
    VirtualClock clock(utc(2026, 5, 6, 10));
    addReminder(errands, "Post the parcel", [](KPReminder& r) { r.setDueDateComponents(ItemDateComponents { 2026, 5, 4, true, 9, 30, 0 }); });
    addReminder(errands, "Buy milk", [](KPReminder& r) { r.setDueDateComponents(ItemDateComponents { 2026, 5, 6, true, 18, 0, 0 }); });
    addReminder(errands, "Dentist", [](KPReminder& r) { r.setDueDateComponents(ItemDateComponents { 2026, 5, 7, true, 8, 0, 0 }); });
    auto scheduled = KPScheduledRemindersCalendar::calendarWithRemindersDataSource(dataSource());
    open(scheduled);
    ASSERT_GE(table().numberOfSections(), 2u);
    screen->view()->setFrame({ {}, { 375, 2000 } });
    table().layoutIfNeeded();
    std::set<std::string> colours;
    for (size_t section = 0; section < table().numberOfSections(); ++section) {
        SCOPED_TRACE(section);
        RefPtr<KPReminderGroup> group = screen->reminderGroupAtIndexPath({ section, 0 });
        ASSERT_TRUE(group);
        RefPtr<TableViewHeaderFooterView> header = table().headerViewForSection(section);
        ASSERT_TRUE(header);
        Label& label = header->textLabel();
        ASSERT_TRUE(group->titleColor());
        EXPECT_TRUE(label.textColor()->isEqual(*group->titleColor()));
        colours.insert(label.textColor()->description().utf8());
        EXPECT_EQ(label.font().pointSize, KPRemindersPalette::systemFontSize + 6);
        bool styled = group->attributedTitle() && !group->attributedTitle()->string().isEmpty();
        EXPECT_EQ(label.text(), styled ? group->attributedTitle()->string() : group->title());
        if (styled)
            EXPECT_EQ(label.attributedText().get(), group->attributedTitle().get());
    }
    EXPECT_GE(colours.size(), 2u) << "the overdue day is drawn apart from the others";
    TextAttributes large = screen->navigationController()->navigationBar().largeTitleTextAttributes();
    ASSERT_TRUE(large.foregroundColor);
    EXPECT_TRUE(large.foregroundColor->isEqual(*scheduled->color()));
}

// One row alone as drawn: its action's icon in the circle, priority and flag, and every detail line in
// the content stack (due date, place, tags, notes, the action's glance); then the same row in edit mode
// with its round check box ticked.
TEST_F(ListScreenTest, GoldenReminderCell)
{
    VirtualClock clock(utc(2026, 5, 6, 10));
    auto home = KPLocation::locationWithLatitude(52.52, 13.405, Value(), 0);
    home->setName("Home");
    home->setNotifyWhenArrive(true);
    auto action = KPAction::actionWithUid("reminder:6A1B", "Weather",
        KPActionIcon::iconWithFileName<KPCustomActionIcon>("715-globe", KPActionIconTypeGlyph), -1);
    auto glance = make<KPGlance>();
    glance->setAvailableForGlanceSizes(0xF);
    glance->addGlanceObject(KPGlanceText::textWithText("Light rain"));
    glance->setAction(action.get());
    action->setGlance(glance);
    // The glance is a tile of the host's size.
    KPOrvexSupport::setOrvexSupport(make<HostOrvexSupport>());
    struct Uninstall {
        ~Uninstall() { KPOrvexSupport::setOrvexSupport(nullptr); }
    } uninstall;
    addReminder(errands, "Buy milk", [&](KPReminder& r) {
        r.setAction(action);
        r.setTitle("Buy milk");
        r.setPriority(1);
        r.setFlagged(true);
        r.setTags({ "shop", "home" });
        r.setNotes("Oat milk if there is none");
        r.setDueDateComponents(ItemDateComponents { 2026, 5, 6, true, 18, 0, 0 });
        r.addAlarm(KPReminderImpl::alarmForLocation(*home));
    });
    open(errands);
    KPReminderCell* cell = cellAt(0, 0);
    ASSERT_TRUE(cell);
    ASSERT_TRUE(cell->bandLocationAlarm());
    ASSERT_TRUE(cell->glanceView());
    ASSERT_EQ(cell->stkContent().arrangedSubviews().size(), 6u);
    auto render = [&] {
        cell->setFrame({ {}, { 375, cell->fittingHeight(375) } });
        cell->layoutIfNeeded();
        return cell->snapshot(2);
    };
    expectMatchesGolden(*render(), "reminder-cell");
    screen->setEditing(true);
    cell = cellAt(0, 0);
    ASSERT_TRUE(cell);
    cell->toggleSelectedReminder();
    ASSERT_TRUE(cell->checked());
    expectMatchesGolden(*render(), "reminder-cell-selected");
}

// Rows are measured once per content: each line a row gains changes the height it is given, and rows
// that read alike are given the same height, as one measuring row shows them in turn.
TEST_F(ListScreenTest, RowHeightsFollowEveryLineOfTheRow)
{
    VirtualClock clock(utc(2026, 5, 6, 10));
    open(errands);
    auto home = KPLocation::locationWithLatitude(52.52, 13.405, Value(), 0);
    home->setName("Home");
    home->setNotifyWhenArrive(true);
    auto measuring = make<KPReminderCell>();
    measuring->setHost(screen.get());
    auto heightOf = [&](const RefPtr<KPReminder>& reminder) {
        measuring->setReminder(reminder);
        return measuring->fittingHeight(375);
    };
    double plain = heightOf(addReminder(errands, "Call the bank"));
    EXPECT_EQ(heightOf(addReminder(errands, "Call the bank")), plain) << "the same text, the same height";
    struct Case {
        const char* what;
        std::function<void(KPReminder&)> change;
    } cases[] = {
        { "a title of three lines", [](KPReminder& r) { r.setTitle("Call the bank about the standing order that still goes to the old landlord every month"); } },
        { "notes", [](KPReminder& r) { r.setNotes("Before noon"); } },
        { "tags", [](KPReminder& r) { r.setTags({ "home" }); } },
        { "a due date", [](KPReminder& r) { r.setDueDateComponents(ItemDateComponents { 2026, 5, 6, true, 18, 0, 0 }); } },
        { "a place", [&](KPReminder& r) { r.addAlarm(KPReminderImpl::alarmForLocation(*home)); } },
    };
    for (const Case& c : cases) {
        auto reminder = addReminder(errands, "Call the bank", c.change);
        EXPECT_GT(heightOf(reminder), plain) << c.what;
    }
    auto notes = addReminder(errands, "Call the bank", [](KPReminder& r) { r.setNotes("Before noon\nAsk for the form"); });
    double twoLines = heightOf(notes);
    notes->setNotes("Before noon");
    EXPECT_LT(heightOf(notes), twoLines) << "a changed reminder is measured again";
    measuring->setHost(nullptr);
}

// Every image the list screen's bars, keys, groups and smart lists name is in the bundle, and the
// keyboard bar's keys all show one.
TEST_F(ListScreenTest, EveryNamedImageResolves)
{
    const char* names[] = { "add", "arrow-up", "checkmark", "list", "trash", "more", "tag", "tag-selected", "clock",
        "clock-selected", "timer-1", "calendar", "calendar-selected", "box-selected", "flag", "flag-selected",
        "location-pin", "location-pin-selected", "location-arrow", "location-arrow-selected", "map-location", "input",
        "input-selected", "output-selected", "priority", "priority-selected", "action", "action-selected",
        "action-favorite", "compose", "delete", "download-box", "reminder-add" };
    for (const char* name : names)
        EXPECT_TRUE(KPBundleImage::named(name)) << name;
    EXPECT_TRUE(KPIconDataSource::iconWithName("746-plus-circle-selected", KPActionIconTypeGlyph));
    for (const RefPtr<KPCalendar>& list : std::vector<RefPtr<KPCalendar>> { KPTodayCalendar::calendarWithRemindersDataSource(dataSource()),
             KPScheduledRemindersCalendar::calendarWithRemindersDataSource(dataSource()),
             KPAllRemindersCalendar::calendarWithRemindersDataSource(dataSource()),
             KPFlaggedRemindersCalendar::calendarWithRemindersDataSource(dataSource()) })
        EXPECT_TRUE(list->icon()) << list->title().utf8();

    auto placed = addReminder(errands, "Water the plants", [](KPReminder& r) {
        auto home = KPLocation::locationWithLatitude(52.52, 13.405, Value(), 0);
        home->setName("Home");
        home->setNotifyWhenArrive(true);
        r.addAlarm(KPReminderImpl::alarmForLocation(*home));
    });
    open(errands);
    std::function<void(const KPSupplementalKeyboardKeyAction::Actions&, const std::string&)> check =
        [&](const KPSupplementalKeyboardKeyAction::Actions& keys, const std::string& path) {
            for (const auto& key : keys) {
                std::string title = path + "/" + key->title().utf8() + key->subTitle().utf8();
                EXPECT_TRUE(key->icon() || !key->title().isEmpty()) << title;
                check(key->keyboardActions(), title);
            }
        };
    RefPtr<KPReminder> fresh = dataSource()->newReminder();
    fresh->setCalendar(errands);
    for (const auto& reminder : { placed, fresh }) {
        std::vector<RefPtr<KPSupplementalKeyboardKeyAction>> items = screen->reminderKeyboardItems(reminder);
        ASSERT_EQ(items.size(), 6u);
        for (const auto& key : items) {
            EXPECT_TRUE(key->icon()) << key->title().utf8();
            EXPECT_TRUE(key->selectedIcon() || key == items[0]) << key->title().utf8();
        }
        check(KPSupplementalKeyboardKeyAction::Actions(items.begin(), items.end()), "");
    }
}

// The list screen as drawn: the Scheduled smart list (sections by due day, rows by due time) with notes,
// a past due date, tags, priority and flag, and each section's add row.
TEST_F(ListScreenTest, GoldenListScreen)
{
    VirtualClock clock(utc(2026, 5, 6, 10));
    addReminder(errands, "Post the parcel", [](KPReminder& r) {
        r.setNotes("Second counter, before noon");
        r.setDueDateComponents(ItemDateComponents { 2026, 5, 4, true, 9, 30, 0 });
    });
    addReminder(errands, "Buy milk", [](KPReminder& r) {
        r.setPriority(1);
        r.setFlagged(true);
        r.setTags({ "shop", "home" });
        r.setDueDateComponents(ItemDateComponents { 2026, 5, 6, true, 18, 0, 0 });
    });
    addReminder(errands, "Call the bank", [](KPReminder& r) {
        r.setDueDateComponents(ItemDateComponents { 2026, 5, 6, true, 16, 0, 0 });
    });
    open(KPScheduledRemindersCalendar::calendarWithRemindersDataSource(dataSource()));
    RefPtr<View> view = screen->view();
    view->setFrame({ { 0, 0 }, { 375, 480 } });
    view->layoutIfNeeded();
    table().layoutIfNeeded();
    expectMatchesGolden(*view->snapshot(2), "list-screen");
}

// The toolbar: without a selection the group navigation between two spaces and the add button; with one
// the batch buttons (a template has no Complete). The add button is hidden in edit mode; the group
// navigation shows from two groups on, and its chooser scrolls to the chosen group and closes.
TEST_F(ListScreenTest, ToolbarButtonsFollowTheSelectionAndTheGroups)
{
    VirtualClock clock(utc(2026, 5, 6, 10));
    addReminder(errands, "Post office");
    open(errands);
    auto bar = [&] {
        std::vector<std::string> items;
        for (const auto& item : screen->toolbarItems()) {
            if (item->systemItem() == BarButtonItem::SystemItem::FlexibleSpace)
                items.push_back("~");
            else if (item->systemItem() == BarButtonItem::SystemItem::FixedSpace)
                items.push_back(std::to_string(int(item->width())));
            else
                items.push_back(item->accessibilityIdentifier().utf8());
        }
        return items;
    };
    auto hidden = [&](const char* name) { return UIBarButtonItemExtended::altHidden(*screen->button(name)); };
    const std::vector<std::string> plain { "~", "groupNavigation", "~", "addReminder" };
    EXPECT_EQ(bar(), plain);
    EXPECT_TRUE(hidden("groupNavigation")) << "one group";
    EXPECT_FALSE(hidden("add"));
    screen->setEditing(true);
    EXPECT_TRUE(hidden("add"));
    screen->selectAllReminders();
    EXPECT_EQ(bar(), (std::vector<std::string> { "~", "completeSelected", "20", "moveSelected", "20", "deleteSelected", "~", "addReminder" }));
    EXPECT_TRUE(hidden("add")) << "still in edit mode";
    screen->setEditing(false);
    EXPECT_FALSE(hidden("add"));
    EXPECT_EQ(bar(), plain) << "leaving edit mode clears the selection";

    auto trip = makeList("Trip", true);
    addReminder(trip, "Passport");
    closeScreen();
    open(trip);
    screen->setEditing(true);
    screen->selectAllReminders();
    EXPECT_EQ(bar(), (std::vector<std::string> { "~", "moveSelected", "20", "deleteSelected", "~", "addReminder" }))
        << "a template's reminders are not completed";
    screen->setEditing(false);

    addReminder(errands, "Bank", [](KPReminder& r) { r.setDueDateComponents(ItemDateComponents { 2026, 5, 6, true, 16, 0, 0 }); });
    addReminder(errands, "Dentist", [](KPReminder& r) { r.setDueDateComponents(ItemDateComponents { 2026, 5, 8, true, 8, 0, 0 }); });
    closeScreen();
    open(KPScheduledRemindersCalendar::calendarWithRemindersDataSource(dataSource()));
    size_t sections = table().numberOfSections();
    ASSERT_GE(sections, 2u);
    ASSERT_TRUE(runUntil([&] { return !hidden("groupNavigation"); }));
    screen->view()->setFrame({ {}, { 375, 60 } });
    table().layoutIfNeeded();
    IndexPath lastGroup { sections - 1, 0 };
    auto visible = [&] {
        auto rows = table().indexPathsForVisibleRows();
        return std::find(rows.begin(), rows.end(), lastGroup) != rows.end();
    };
    ASSERT_FALSE(visible());
    screen->showGroupNavigationMenu();
    RefPtr<KPChooserView> chooser = screen->groupChooserView();
    ASSERT_TRUE(chooser);
    EXPECT_EQ(chooser->title(), "Choose Group");
    ASSERT_EQ(chooser->items()->count(), sections);
    Value item = chooser->items()->items()[sections - 1];
    EXPECT_EQ(screen->itemName(item, *chooser), screen->reminderGroupAtIndexPath(lastGroup)->title());
    EXPECT_TRUE(screen->itemImage(item, *chooser));
    screen->itemSelected(item, *chooser);
    drainMainLoop();
    table().layoutIfNeeded();
    EXPECT_TRUE(visible()) << "scrolled to the group";
    EXPECT_FALSE(screen->groupChooserView());
}

// The More menu as shown: an action sheet without title or message from the More button, Cancel first;
// "Show Completed" shows them at once and the menu then offers "Hide Completed"; "Edit Calendar..."
// opens the list editor titled "Edit List", whose Save goes to the store, renames the screen and tells
// the other screens; a save the store refuses is logged, and the title, the refresh and the notice
// still follow. A smart list's menu offers no editor.
TEST_F(ListScreenTest, TheMoreMenuSheetAndTheListEditor)
{
    addReminder(errands, "Post office");
    addReminder(errands, "Paid", [](KPReminder& r) { r.setCompleted(true); });
    open(errands);
    auto openMenu = [&]() -> RefPtr<AlertController> {
        size_t before = presenter->presentedAlerts().size();
        screen->showContextMenu();
        drainMainLoop();
        auto alerts = presenter->presentedAlerts();
        return alerts.size() == before + 1 ? alerts.back() : nullptr;
    };
    auto entries = [](const AlertController& sheet) {
        std::vector<std::string> titles;
        for (const auto& action : sheet.actions())
            titles.push_back(action->title().utf8());
        return titles;
    };
    RefPtr<AlertController> sheet = openMenu();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->preferredStyle(), AlertController::Style::ActionSheet);
    EXPECT_TRUE(sheet->title().isEmpty());
    EXPECT_TRUE(sheet->message().isEmpty());
    EXPECT_EQ(entries(*sheet), (std::vector<std::string> { "Cancel", "Edit Calendar...", "Show Completed", "Tags..." }));
    EXPECT_EQ(sheet->actions()[0]->style(), AlertAction::Style::Cancel);
    ASSERT_TRUE(sheet->popoverPresentationController());
    EXPECT_EQ(sheet->popoverPresentationController()->barButtonItem().get(), screen->button("more"));
    presenter->tapActionWithTitle("Show Completed");
    ASSERT_TRUE(runUntil([&] { return !screen->refreshInProgress() && rowTitles().size() == 3; }));
    sheet = openMenu();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(entries(*sheet)[2], "Hide Completed");

    KPRemindersEditorPresenters::install();
    struct Uninstall {
        ~Uninstall() { KPRemindersEditorPresenters::uninstall(); }
    } uninstall;
    auto notices = std::make_shared<std::vector<Value>>();
    auto observer = NotificationCenter::defaultCenter().addObserver(NOTIFICATION_REMINDER_STORE_EXTERNALLY_CHANGED,
        [notices](const Notification& notification) { notices->push_back(notification.object()); });
    presenter->tapActionWithTitle("Edit Calendar...");
    RefPtr<KPCalendarEditor> editor;
    ASSERT_TRUE(runUntil([&] { return (editor = shownScreen<KPCalendarEditor>()) && editor->isViewLoaded(); }));
    EXPECT_EQ(editor->title(), "Edit List");
    editor->edtTitle().setText("Chores");
    editor->edtTitle().sendActionsForControlEvents(ControlEvent::EditingChanged);
    editor->doSave();
    ASSERT_TRUE(runUntil([&] { return notices->size() == 1; }));
    EXPECT_TRUE((*notices)[0].isNil());
    EXPECT_EQ(screen->navigationItem().title(), "Chores");
    EXPECT_EQ(screen->title(), "Chores");
    std::string stored = OrvexTest::readFile(calendarsFolder() / errands->calendarIdentifier().utf8() / "displayname");
    EXPECT_EQ(stored.substr(0, 6), "Chores") << stored;

    // A list the store cannot write: its name file is a folder.
    std::filesystem::path nameFile = calendarsFolder() / errands->calendarIdentifier().utf8() / "displayname";
    std::filesystem::remove(nameFile);
    std::filesystem::create_directory(nameFile);
    LogCapture log;
    errands->setTitle("Renamed");
    screen->calendarEditorFinished(errands, true);
    ASSERT_TRUE(runUntil([&] { return notices->size() == 2 && !screen->refreshInProgress(); }));
    EXPECT_TRUE(log.contains("Failed to save calendar: ")) << (log.lines().empty() ? std::string() : log.lines().back().utf8());
    EXPECT_EQ(screen->navigationItem().title(), "Renamed");
    EXPECT_TRUE((*notices)[1].isNil());
    screen->calendarEditorFinished(errands, false);
    drainMainLoop();
    EXPECT_EQ(notices->size(), 2u) << "Cancel changes nothing";

    // A smart list's menu has no editor; "Tags..." opens the tag filter from the More button.
    closeScreen();
    open(KPTodayCalendar::calendarWithRemindersDataSource(dataSource()));
    sheet = openMenu();
    ASSERT_TRUE(sheet);
    // The completed reminders stay shown: the choice above is the person's setting.
    EXPECT_EQ(entries(*sheet), (std::vector<std::string> { "Cancel", "Hide Completed", "Tags..." }));
    presenter->tapActionWithTitle("Tags...");
    ASSERT_TRUE(runUntil([&] { return screen->tagsChooserView() != nullptr; }));
    RefPtr<ViewController> filter = screen->tagsChooserView()->navigationController();
    ASSERT_TRUE(filter && filter->popoverPresentationController());
    EXPECT_EQ(filter->popoverPresentationController()->barButtonItem().get(), screen->button("more"));
}

// An appearance change draws the rows again in the new colours.
TEST_F(ListScreenTest, AnAppearanceChangeRedrawsTheRows)
{
    addReminder(errands, "Post office", [](KPReminder& r) { r.setNotes("Second counter"); });
    open(errands);
    auto notesColour = [&] {
        KPReminderCell* cell = cellAt(0, 0);
        return cell && cell->lblNotes() ? cell->lblNotes()->textColor() : nullptr;
    };
    ASSERT_TRUE(notesColour());
    EXPECT_TRUE(notesColour()->isEqual(*SystemColors::secondaryLabel(InterfaceStyle::Light)));
    Appearance::setCurrentInterfaceStyle(InterfaceStyle::Dark);
    drainMainLoop();
    bool dark = notesColour() && notesColour()->isEqual(*SystemColors::secondaryLabel(InterfaceStyle::Dark));
    Appearance::setCurrentInterfaceStyle(InterfaceStyle::Light);
    drainMainLoop();
    EXPECT_TRUE(dark);
    ASSERT_TRUE(notesColour());
    EXPECT_TRUE(notesColour()->isEqual(*SystemColors::secondaryLabel(InterfaceStyle::Light)));
}

// The other location prompts through the performer: "Current" makes an arriving alarm at the device's
// place; "Choose" offers the saved places and takes the one picked, arriving; a picker the person
// cancels changes nothing, and the entry resumes.
TEST_F(ListScreenTest, CurrentAndChosenPlacesAndACancelledPicker)
{
    // The location task waits for the place's address, and the entry resumes after a pause: the clock
    // moves a second at a time while nothing else happens.
    VirtualClock clock(utc(2026, 5, 6, 10));
    auto runAdvancing = [](const std::function<bool()>& condition) {
        for (int second = 0; second < 30; ++second) {
            if (runLoopUntil(RunLoop::main(), condition, std::chrono::milliseconds(100)))
                return true;
            Clock::advance(std::chrono::seconds(1));
        }
        return condition();
    };
    auto post = addReminder(errands, "Post office");
    open(errands);
    KPActionPerformer::actionPerformer()->setActive(true);
    // The device's place, found once the prompt's task starts the location service.
    KPLocationManager::locationManager()->suspend();
    LocationManager::setSource(make<ReplayLocationSource>(std::vector<ReplayLocationSource::TrackPoint> { { 0, { 53.55, 9.99 }, 5, 0 } }));
    editRow(0, 0);
    RefPtr<KPReminder> edited = screen->editedReminderCell()->reminder();
    auto resumed = [&] {
        return screen->runsInFlight() == 0 && screen->editedReminderCell() && screen->editedReminderCell()->commitChanges()
            && screen->editedReminderCell()->edtTitle().isFirstResponder();
    };
    auto alarmAt = [&](double latitude) {
        std::vector<CalendarAlarm> alarms = edited->alarms();
        return alarms.size() == 1 && alarms[0].structuredLocation && std::fabs(alarms[0].structuredLocation->latitude - latitude) < 1e-6
            && alarms[0].proximity == CalendarAlarm::Proximity::Enter;
    };

    screen->setupCurrentLocationAlarmForReminder(edited);
    EXPECT_FALSE(screen->editedReminderCell()->commitChanges()) << "the entry pauses for the prompt";
    ASSERT_TRUE(runAdvancing(resumed)) << "the entry goes on, though the prompt never took the keyboard";
    EXPECT_TRUE(alarmAt(53.55)) << "arriving at the device's place";

    auto office = KPLocation::locationWithLatitude(52.52, 13.405, Value(), 0);
    office->setName("Office");
    auto gym = KPLocation::locationWithLatitude(48.13, 11.58, Value(), 0);
    gym->setName("Gym");
    KPSystemActionContext::instance()->setValueForVariable("s:savedLocations", Value(Array::create({ Value(office), Value(gym) })));
    screen->chooseLocationAlarmForReminder(edited);
    RefPtr<KPTaskPrompt> card;
    ASSERT_TRUE(runAdvancing([&] {
        card = shownScreen<KPTaskPrompt>();
        return card && card->isReadyForAnswer();
    })) << "the choice of saved places";
    auto* choice = dynamic_cast<KPTask_ChoiceV2*>(card->task().get());
    ASSERT_TRUE(choice && choice->tableView());
    ASSERT_EQ(choice->tableView()->numberOfRowsInSection(0), 2u);
    choice->tableView()->tapRowAtIndexPath({ 0, 1 });
    auto buttons = card->promptButtons();
    for (size_t index = 0; index < buttons.size(); ++index) {
        if (buttons[index].role == PromptScreen::ButtonRole::Confirm)
            card->choosePromptButton(index);
    }
    ASSERT_TRUE(runAdvancing(resumed));
    EXPECT_TRUE(alarmAt(48.13)) << "the place picked replaces the alarm, arriving";

    screen->editLocationAlarmForReminder(edited);
    RefPtr<KPLocationViewController> picker;
    ASSERT_TRUE(runAdvancing([&] { return bool(picker = shownScreen<KPLocationViewController>()); }));
    picker->doCancel();
    ASSERT_TRUE(runAdvancing(resumed)) << "the entry goes on where it was";
    EXPECT_TRUE(alarmAt(48.13)) << "a cancelled picker changes nothing";
    screen->stopEditingReminder();
    drainMainLoop();
    ASSERT_EQ(reread(*post)->alarms().size(), 1u);
    EXPECT_NEAR(reread(*post)->alarms()[0].structuredLocation->latitude, 48.13, 1e-6);
    KPSystemActionContext::instance()->setValueForVariable("s:savedLocations", Value());
    KPLocationManager::locationManager()->suspend();
    LocationManager::setSource(nullptr);
}

// The due-date keys on the virtual clock: on a Saturday the weekend is the next Saturday; on a Friday it
// is tomorrow, and left out; at a month's or a year's end tomorrow and the weekend carry days past the
// last, shown as the next month's days.
TEST_F(ListScreenTest, DueDateKeysOnSaturdaysAndAtTheMonthsEnd)
{
    auto post = addReminder(errands, "Post office");
    struct Case {
        Date now;
        std::vector<std::string> keys;
    } cases[] = {
        { utc(2026, 5, 9, 10), { "9 May|Today", "10 May|Tomorrow", "16 May|Weekend", "|Custom" } },
        { utc(2026, 5, 30, 10), { "30 May|Today", "31 May|Tomorrow", "6 Jun|Weekend", "|Custom" } },
        { utc(2026, 5, 31, 10), { "31 May|Today", "1 Jun|Tomorrow", "6 Jun|Weekend", "|Custom" } },
        { utc(2026, 7, 31, 10), { "31 Jul|Today", "1 Aug|Tomorrow", "|Custom" } },
        { utc(2026, 12, 31, 10), { "31 Dec|Today", "1 Jan|Tomorrow", "2 Jan|Weekend", "|Custom" } },
    };
    open(errands);
    for (const Case& c : cases) {
        VirtualClock clock(c.now);
        auto items = screen->reminderKeyboardItems(screen->reminderAtIndexPath({ 0, 0 }));
        ASSERT_EQ(items.size(), 6u);
        EXPECT_EQ(keyTitles(items[2]->keyboardActions()), c.keys) << c.keys[0];
    }
}

// A day set from the tomorrow key at a month's end is saved as the first of the next month; typed
// again, the row's tomorrow key is selected, the custom key stays empty, and tapping tomorrow clears
// the day.
TEST_F(ListScreenTest, TomorrowAtTheMonthsEndIsTheFirstOfTheNext)
{
    VirtualClock clock(utc(2026, 5, 31, 10));
    auto post = addReminder(errands, "Post office");
    open(errands);
    editRow(0, 0);
    RefPtr<KPReminder> edited = screen->editedReminderCell()->reminder();
    tapKey(barKeys()[2]->keyboardActions()[1]);
    ASSERT_TRUE(edited->dueDateComponents());
    ASSERT_TRUE(screen->editedReminderCell()->bandDates());
    EXPECT_EQ(screen->editedReminderCell()->bandDates()->title(), "Tomorrow");
    screen->stopEditingReminder();
    drainMainLoop();
    std::string file = fileText(*post);
    EXPECT_NE(file.find("DUE;VALUE=DATE:20260601"), std::string::npos) << file;
    std::optional<ItemDateComponents> saved = reread(*post)->dueDateComponents();
    ASSERT_TRUE(saved);
    EXPECT_EQ(std::make_tuple(saved->year, saved->month, saved->day), std::make_tuple(2026, 6, 1));

    ASSERT_TRUE(runUntil([&] { return !screen->refreshInProgress(); }));
    editRow(0, 0);
    edited = screen->editedReminderCell()->reminder();
    auto dayKeys = barKeys()[2]->keyboardActions();
    ASSERT_EQ(keyTitles(dayKeys), (std::vector<std::string> { "31 May|Today", "1 Jun|Tomorrow", "6 Jun|Weekend", "|Custom" }));
    EXPECT_TRUE(dayKeys[1]->isSelected()) << "the first of June is tomorrow";
    EXPECT_FALSE(dayKeys[3]->isSelected());
    tapKey(dayKeys[1]);
    EXPECT_FALSE(edited->dueDateComponents()) << "tapping the selected day clears it";
}

// In a template the due-date keys are relative days: a key sets its value and a second tap clears it;
// the value is kept with the template's reminder and its row reads it.
TEST_F(ListScreenTest, RelativeDueDateKeysOfATemplate)
{
    auto trip = makeList("Trip", true);
    auto passport = addReminder(trip, "Passport");
    open(trip);
    editRow(0, 0);
    RefPtr<KPReminder> edited = screen->editedReminderCell()->reminder();
    auto dayKeys = barKeys()[2]->keyboardActions();
    EXPECT_EQ(keyTitles(dayKeys), (std::vector<std::string> { "|Today", "|Tomorrow", "|Weekend", "|in 7 days", "|in 14 days", "|in 30 days" }));
    tapKey(dayKeys[3]);
    EXPECT_EQ(edited->relativeDueDate(), 7);
    EXPECT_TRUE(dayKeys[3]->isSelected());
    EXPECT_TRUE(barKeys()[2]->isSelected()) << "the first-row key follows";
    tapKey(barKeys()[2]->keyboardActions()[3]);
    EXPECT_EQ(edited->relativeDueDate(), 0) << "the second tap clears it";
    EXPECT_FALSE(barKeys()[2]->isSelected());
    tapKey(barKeys()[2]->keyboardActions()[2]);
    EXPECT_EQ(edited->relativeDueDate(), -3);
    ASSERT_TRUE(screen->editedReminderCell()->bandDates());
    EXPECT_EQ(screen->editedReminderCell()->bandDates()->title(), "Weekend");
    screen->stopEditingReminder();
    drainMainLoop();
    auto stored = reread(*passport);
    EXPECT_EQ(stored->relativeDueDate(), -3);
    EXPECT_FALSE(stored->dueDateComponents());
}

// The detail lines take their places in the row's content stack: the due date under the title, the
// place under it, then the tags, the notes and the glance; a line with nothing to show leaves the stack.
TEST_F(ListScreenTest, DetailLinesTakeTheirPlacesInTheContentStack)
{
    auto home = KPLocation::locationWithLatitude(52.52, 13.405, Value(), 0);
    home->setName("Home");
    home->setNotifyWhenArrive(true);
    auto reminder = addReminder(errands, "Buy milk", [](KPReminder& r) {
        r.setNotes("Oat milk");
        r.setTags({ "shop" });
    });
    auto cell = make<KPReminderCell>();
    cell->setReminder(reminder);
    auto order = [&] {
        std::vector<std::string> lines;
        for (const auto& view : cell->stkContent().arrangedSubviews()) {
            View* shown = view.get();
            lines.push_back(shown == &cell->edtTitle() ? "title"
                    : shown == cell->bandDates()       ? "date"
                    : shown == cell->bandLocationAlarm() ? "place"
                    : shown == cell->bandTags()        ? "tags"
                    : shown == cell->lblNotes()        ? "notes"
                    : shown == cell->glanceView()      ? "glance"
                                                       : "?");
        }
        return lines;
    };
    EXPECT_EQ(order(), (std::vector<std::string> { "title", "tags", "notes" }));
    reminder->setDueDateComponents(ItemDateComponents::dateOnly(2026, 5, 20));
    cell->updateDates();
    reminder->addAlarm(KPReminderImpl::alarmForLocation(*home));
    cell->updateLocationAlarm();
    EXPECT_EQ(order(), (std::vector<std::string> { "title", "date", "place", "tags", "notes" }));
    auto action = KPAction::actionWithUid("reminder:6A1B", "Weather", nullptr, -1);
    auto glance = make<KPGlance>();
    glance->addGlanceObject(KPGlanceText::textWithText("Light rain"));
    glance->setAction(action.get());
    action->setGlance(glance);
    reminder->setAction(action);
    cell->updateGlanceView();
    EXPECT_EQ(order(), (std::vector<std::string> { "title", "date", "place", "tags", "notes", "glance" }));

    RefPtr<View> date(cell->bandDates());
    reminder->setDueDateComponents(std::nullopt);
    cell->updateDates();
    EXPECT_EQ(order(), (std::vector<std::string> { "title", "place", "tags", "notes", "glance" }));
    EXPECT_FALSE(date->superview()) << "the line leaves the row";

    // The stack lays the lines out one under the other, all at the title's left edge, and the row is as
    // high as the stack and its bottom margin.
    cell->setFrame({ {}, { 375, cell->fittingHeight(375) } });
    cell->layoutIfNeeded();
    const auto& lines = cell->stkContent().arrangedSubviews();
    for (size_t index = 1; index < lines.size(); ++index) {
        EXPECT_EQ(lines[index]->frame().origin.x, 0) << index;
        EXPECT_EQ(lines[index]->frame().origin.y, lines[index - 1]->frame().origin.y + lines[index - 1]->frame().size.height + 2) << index;
    }
    EXPECT_GE(cell->edtTitle().frame().size.height, 44);
    Rect stack = cell->stkContent().frame();
    EXPECT_EQ(stack.origin.y + stack.size.height + 6, cell->fittingHeight(375));
}

} // namespace
