/*
 * Drives the lists screen inside a navigation stack and checks what it shows against what the data
 * source holds. The fixture's open() presents the screen, makes it ready and comes back to the
 * lists. A test then calls the screen, its table or its alerts, lets pending work finish with
 * settle() or runUntil(), and compares rowTitles() with storedLists(). Lists a test wants shown
 * from the start are made before open(); a change made straight in the store later reaches the
 * rows only after a refresh.
 */
#include "ScreenTestSupport.h"

#include "model/KPSettings.h"
#include "notify/NotificationCenter.h"
#include "reminders/KPCalendarCell.h"
#include "reminders/KPCalendarEditor.h"
#include "reminders/KPCalendarGroup.h"
#include "reminders/KPCalendarsViewController.h"
#include "reminders/KPReminderCounts.h"
#include "reminders/KPRemindersConstants.h"
#include "reminders/KPTemplateCell.h"
#include "ui/AlertAction.h"
#include "ui/AlertController.h"
#include "ui/BarButtonItem.h"
#include "ui/Button.h"
#include "ui/ContextualAction.h"
#include "ui/PopoverPresentationController.h"
#include "ui/Label.h"
#include "ui/NavigationBar.h"
#include "ui/NavigationController.h"
#include "ui/TableView.h"
#include "ui/TableViewHeaderFooterView.h"
#include "reminders/KPRemindersPalette.h"
#include "ui/TextField.h"
#include <algorithm>

using namespace Orvex;
using namespace RemindersTest;

namespace {

// Keeps the navigation controller that open() sets, since tests use it to cover the screen, to
// return to it and to find presented editors. It is null until open() has run.
class ListsScreenTest : public ScreenTest {
protected:
    // With ready false the screen is presented but ready() is not called, so a test can look at
    // the state before the store is ready and call ready() itself.
    RefPtr<KPCalendarsViewController> open(bool ready = true)
    {
        auto screen = KPCalendarsViewController::newInstance();
        screen->setRemindersDataSource(dataSource());
        m_navigation = present(screen);
        if (ready) {
            screen->ready();
            // The wait is as long as the screen's own delay before it shows the default list. With
            // a shorter one the check below could run too early, and the list would be pushed
            // later, in the middle of a test.
            settle(KPCalendarsViewController::showDefaultCalendarDelay);
            // Without a split view the default list is pushed over the lists: back to them.
            if (m_navigation->topViewController().get() != screen.get()) {
                m_navigation->popViewController(false);
                settle();
            }
        }
        return screen;
    }
    // Asks the screen for its cells instead of reading the groups, so a row that stands for no
    // list, such as "Add", appears in the result too. No layout of the table is needed.
    static std::vector<String> rowTitles(KPCalendarsViewController& screen, size_t section)
    {
        std::vector<String> titles;
        TableView& table = screen.tableView();
        for (size_t row = 0; row < table.numberOfRowsInSection(section); ++row) {
            RefPtr<TableViewCell> cell = screen.cellForRowAtIndexPath(table, { section, row });
            titles.push_back(cell->textLabel().text());
        }
        return titles;
    }
    // Lists of one display order come in the store's order.
    static std::vector<String> sorted(std::vector<String> titles)
    {
        // Comparing the UTF-8 text gives one fixed order, so "Gone" comes before "Kept" whichever
        // way the store returned them.
        std::sort(titles.begin(), titles.end(), [](const String& a, const String& b) { return a.utf8() < b.utf8(); });
        return titles;
    }
    // Values come in the order of the group's calendars, not sorted, so the result shows both the
    // sequence and its numbering.
    static std::vector<int32_t> displayOrders(const KPCalendarGroup& group)
    {
        std::vector<int32_t> orders;
        for (const auto& calendar : group.calendars())
            orders.push_back(calendar->displayOrder());
        return orders;
    }
    // Reads the data source, not the screen, so a test can tell a stored change from one that is
    // merely displayed. Type 0 gives the plain lists and type 3 the templates.
    KPCalendars storedLists(int64_t type)
    {
        KPCalendars found;
        for (const auto& calendar : dataSource()->calendars()) {
            if (calendar->calendarType() == type)
                found.push_back(calendar);
        }
        return found;
    }

    RefPtr<NavigationController> m_navigation;
};

} // namespace

TEST_F(ListsScreenTest, SectionsOfCalendarTypesAndCountsText)
{
    struct TypeCase {
        int64_t type;
        std::optional<size_t> section;
    };
    // A type is not its section's index: type 0 goes to section 1, types 1 and 2 share section 0,
    // and type 3 goes to section 2. The values just outside that range, 4 and -1, must give no
    // section instead of falling into a neighbouring one.
    for (const TypeCase& test : { TypeCase { 0, 1 }, TypeCase { 1, 0 }, TypeCase { 2, 0 }, TypeCase { 3, 2 }, TypeCase { 4, std::nullopt }, TypeCase { -1, std::nullopt } })
        EXPECT_EQ(KPCalendarsViewController::calendarGroupForType(test.type), test.section) << test.type;

    struct CountCase {
        uint32_t count;
        uint32_t overdue;
        const char* text;
    };
    // The overdue number goes before the total and is not taken from it: 7 with 2 overdue reads
    // 2:7, not 2:5. With nothing overdue the prefix and the colon both go, and an empty list still
    // shows 0, not an empty text.
    for (const CountCase& test : { CountCase { 7, 2, "<red>2</red><gray>:</gray>7" }, CountCase { 7, 0, "7" }, CountCase { 0, 0, "0" } })
        EXPECT_EQ(KPCalendarCell::countsMarkup(*KPReminderCountsImpl::countsWithCount(test.count, test.overdue)), String(test.text));
}

TEST_F(ListsScreenTest, NothingShowsOrAddsBeforeTheStoreIsReady)
{
    auto screen = open(false);
    EXPECT_EQ(screen->tableView().numberOfSections(), 0u);
    EXPECT_EQ(screen->title(), String("Reminders"));
    // Both add actions must do nothing yet. The check for no alerts after settle() also catches
    // one that would come late.
    screen->doAddCalendar();
    screen->doAddReminder();
    settle();
    EXPECT_TRUE(m_presenter->presentedAlerts().empty());
    screen->ready();
    settle();
    // No list was made by the test, yet all three sections are there: sections do not depend on
    // having content.
    EXPECT_EQ(screen->tableView().numberOfSections(), 3u);
    EXPECT_EQ(screen->titleForHeaderInSection(screen->tableView(), 1), String("Lists"));
    EXPECT_EQ(screen->titleForHeaderInSection(screen->tableView(), 2), String("Templates"));
    // The headers in the bold system font six points larger; the stack's bar prefers large titles
    // but the lists' own title stays small.
    screen->view()->setFrame({ {}, { 375, 2000 } });
    // Header views are asked of the table itself here, so it has to be laid out first, in a frame
    // tall enough to hold the headers of both sections.
    screen->tableView().layoutIfNeeded();
    for (size_t section : { 1, 2 }) {
        RefPtr<TableViewHeaderFooterView> header = screen->tableView().headerViewForSection(section);
        ASSERT_TRUE(header) << section;
        EXPECT_EQ(header->textLabel().font().pointSize, KPRemindersPalette::systemFontSize + 6);
        EXPECT_TRUE(header->textLabel().font().isBold());
    }
    ASSERT_TRUE(screen->navigationController());
    EXPECT_TRUE(screen->navigationController()->navigationBar().prefersLargeTitles());
    // The default list opened over the lists shows its title large; back on the lists, the title is small.
    EXPECT_TRUE(screen->navigationController()->navigationBar().showsLargeTitle());
    screen->navigationController()->popToRootViewController(false);
    settle();
    EXPECT_FALSE(screen->navigationController()->navigationBar().showsLargeTitle());
    // The same call that showed nothing before ready() now brings up the sheet.
    screen->doAddCalendar();
    settle();
    ASSERT_TRUE(m_presenter->lastAlert());
    EXPECT_TRUE(m_presenter->lastAlert()->actionWithTitle("Add List"));
    EXPECT_TRUE(m_presenter->lastAlert()->actionWithTitle("Add Template"));
}

TEST_F(ListsScreenTest, TheAddRowMakesTheFirstListThroughTheEditor)
{
    auto screen = open();
    // The store makes a default list when the screen opens one: without it, "Lists" is empty.
    for (const auto& list : storedLists(0))
        dataSource()->deleteCalendar(*list, {});
    // The lists were deleted directly in the store, so the screen has to be told to read it again
    // before its rows can be checked.
    screen->refresh();
    ASSERT_EQ(rowTitles(*screen, 1), (std::vector<String> { "Add" }));
    // The "Add" row has no list behind it, so code that maps a row to a list has to allow for null
    // here.
    EXPECT_FALSE(screen->calendarAtIndexPath({ 1, 0 }));

    screen->tableView().tapRowAtIndexPath({ 1, 0 });
    settle();
    // The editor is presented in a navigation controller of its own, so it is found in two steps:
    // the presented controller first, then its top one.
    auto* navigation = dynamic_cast<NavigationController*>(m_navigation->presentedViewController().get());
    ASSERT_TRUE(navigation);
    auto* editor = dynamic_cast<KPCalendarEditor*>(navigation->topViewController().get());
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->title(), String("New List"));
    editor->edtTitle().setText("Garden");
    // The text is set from code, so the test sends the editing event itself, and does so before
    // doSave(), so that the editor hears of the new title in time.
    editor->edtTitle().sendActionsForControlEvents(ControlEvent::EditingChanged);
    editor->doSave();
    settle();

    // Once the section has a list, the "Add" row is gone: the titles are exactly "Garden", not
    // "Garden" and "Add".
    EXPECT_EQ(rowTitles(*screen, 1), (std::vector<String> { "Garden" }));
    KPCalendars stored = storedLists(0);
    EXPECT_TRUE(std::any_of(stored.begin(), stored.end(), [](const auto& list) { return list->title() == "Garden"; }));
    ASSERT_TRUE(screen->selectedCalendar());
    EXPECT_EQ(screen->selectedCalendar()->title(), String("Garden"));
    // The new list is both selected on the screen and remembered in the settings by its
    // identifier.
    EXPECT_EQ(KPSettings::getInstance().selectedCalendarIdentifier().description(), screen->selectedCalendar()->calendarIdentifier());
}

TEST_F(ListsScreenTest, ReorderingStaysInItsSectionAndRenumbersFromZero)
{
    int32_t order = 0;
    for (const char* title : { "A", "B", "C" }) {
        auto list = makeList(title);
        // Explicit orders 0, 1 and 2 fix the starting sequence. They are saved before the screen
        // opens, since lists of equal order would have no certain sequence to move within.
        list->setDisplayOrder(order++);
        ASSERT_TRUE(dataSource()->saveCalendar(*list, {}));
    }
    makeList("T", true);
    auto screen = open();
    ASSERT_EQ(rowTitles(*screen, 1), (std::vector<String> { "A", "B", "C" }));
    TableView& table = screen->tableView();
    // A drop proposed in the templates section is answered with the row's own starting path, so
    // the list stays where it was.
    EXPECT_EQ(screen->targetIndexPathForMove(table, { 1, 0 }, { 2, 0 }), (IndexPath { 1, 0 }));
    EXPECT_FALSE(screen->canMoveRowAtIndexPath(table, { 0, 0 }));
    EXPECT_TRUE(screen->canMoveRowAtIndexPath(table, { 1, 0 }));

    // Taking A out of row 0 leaves B, C, and putting it in at index 2 gives B, C, A. The orders
    // are then renumbered by position: B goes from 1 to 0, C from 2 to 1 and A from 0 to 2.
    // Without that step they would read 1, 2, 0.
    screen->moveCalendarFromIndexPath({ 1, 0 }, { 1, 2 });
    EXPECT_EQ(rowTitles(*screen, 1), (std::vector<String> { "B", "C", "A" }));
    EXPECT_EQ(displayOrders(*screen->calendarGroups()[1]), (std::vector<int32_t> { 0, 1, 2 }));
    // The order is the store's: a screen made afresh shows it.
    auto again = KPCalendarsViewController::newInstance();
    again->setRemindersDataSource(dataSource());
    // The groups are built without presenting this second screen, so its sequence can come only
    // from the data source and not from the first screen's table.
    again->buildCalendarGroups();
    std::vector<String> titles;
    for (const auto& calendar : again->calendarGroups()[1]->calendars())
        titles.push_back(calendar->title());
    EXPECT_EQ(titles, (std::vector<String> { "B", "C", "A" }));
}

TEST_F(ListsScreenTest, DeletingAsksAndTheLastTemplateLeavesTheAddRow)
{
    makeList("Chores");
    auto templateList = makeList("Packing", true);
    auto screen = open();
    ASSERT_EQ(rowTitles(*screen, 2), (std::vector<String> { "Packing" }));
    screen->deleteCalendarWithPrompt(templateList);
    settle();
    EXPECT_EQ(lastAlertMessage(), String("Are you sure you want to delete the 'Packing' list and all its reminders?"));
    // "No" must leave the template in the store, which also keeps it there for the second round,
    // answered with "Yes".
    ASSERT_TRUE(answerAlert("No"));
    EXPECT_EQ(storedLists(3).size(), 1u);

    screen->deleteCalendarWithPrompt(templateList);
    settle();
    ASSERT_TRUE(answerAlert("Yes"));
    EXPECT_TRUE(storedLists(3).empty());
    // A section without templates still has one row, so the row count is 1 while the store holds
    // none. Code that treats the row count as a count of lists would be wrong by one here.
    EXPECT_EQ(rowTitles(*screen, 2), (std::vector<String> { "Add" }));
    EXPECT_EQ(screen->tableView().numberOfRowsInSection(2), 1u);
}

TEST_F(ListsScreenTest, ARefusedDeletionIsToldAndTheScreenShowsTheStore)
{
    auto gone = makeList("Gone");
    makeList("Kept");
    auto screen = open();
    ASSERT_EQ(sorted(rowTitles(*screen, 1)), (std::vector<String> { "Gone", "Kept" }));
    // Another program removed the list meanwhile.
    ASSERT_TRUE(dataSource()->deleteCalendar(*gone, {}));
    // This call deletes without asking first, so the single alert counted below is the report of
    // the failure and not a question.
    screen->deleteCalendar(gone);
    settle();
    EXPECT_EQ(m_presenter->presentedAlerts().size(), 1u);
    EXPECT_FALSE(lastAlertMessage().isEmpty());
    // The row goes although the deletion failed: the screen shows the store's present content and
    // not the state it had before the call.
    EXPECT_EQ(rowTitles(*screen, 1), (std::vector<String> { "Kept" }));
}

TEST_F(ListsScreenTest, AListFromATemplateNamedLikeAListAsksToMerge)
{
    auto groceries = makeList("Groceries");
    auto templateList = makeList("Groceries", true);
    // The reminder marks the template's content. The plain list of the same name starts empty, so
    // finding "Bread" in it at the end proves the merge.
    addReminder(templateList, "Bread");
    auto screen = open();

    screen->createCalendarForTemplateWithPrompt(templateList);
    settle();
    EXPECT_EQ(lastAlertMessage(),
        String("The 'Groceries' list already exists. Would you like to merge it?\n\nIf you choose NO - a new list will be created instead."));
    ASSERT_TRUE(answerAlert("No"));
    // The new list may not be there as soon as the answer is given, so the test waits for the
    // group to hold two before it looks at the store and the selection.
    ASSERT_TRUE(runUntil([&] { return screen->calendarGroups()[1]->calendars().size() == 2; }));
    EXPECT_EQ(storedLists(0).size(), 2u);
    ASSERT_TRUE(screen->selectedCalendar());
    // Both lists are called "Groceries", so only the identifier can tell the new one from the old
    // one.
    EXPECT_NE(screen->selectedCalendar()->calendarIdentifier(), groceries->calendarIdentifier());

    screen->createCalendarForTemplateWithPrompt(templateList);
    settle();
    ASSERT_TRUE(answerAlert("Yes"));
    // The earlier answer left the new list selected, so the selection moving to the old list is
    // the sign that the merge is done. The number of lists stays at 2, as nothing is created this
    // time.
    ASSERT_TRUE(runUntil([&] { return screen->selectedCalendar() && screen->selectedCalendar()->calendarIdentifier() == groceries->calendarIdentifier(); }));
    EXPECT_EQ(screen->calendarGroups()[1]->calendars().size(), 2u);
    EXPECT_EQ(titles(list(groceries)), (std::vector<std::string> { "Bread" }));
}

TEST_F(ListsScreenTest, AStoreChangeWhileHiddenRefreshesOnReturn)
{
    makeList("First");
    auto screen = open();
    m_navigation->pushViewController(make<ViewController>(), false);
    settle();
    EXPECT_FALSE(screen->isPresented());
    makeList("Second");
    // The test posts the notification itself. While the screen is covered it only notes that a
    // refresh is due, and its rows keep showing the groups built earlier, so "Second" is in the
    // store but not yet on the screen.
    NotificationCenter::defaultCenter().post(NOTIFICATION_REMINDER_STORE_EXTERNALLY_CHANGED);
    settle();
    EXPECT_TRUE(screen->needRefresh());
    EXPECT_EQ(rowTitles(*screen, 1), (std::vector<String> { "First" }));
    m_navigation->popViewController(false);
    settle();
    // Coming back uses up the pending refresh: the flag is cleared and the rows now match the
    // store.
    EXPECT_FALSE(screen->needRefresh());
    EXPECT_EQ(sorted(rowTitles(*screen, 1)), (std::vector<String> { "First", "Second" }));

    // A hidden screen whose view was let go is not woken by the data layer's news.
    m_navigation->pushViewController(make<ViewController>(), false);
    settle();
    screen->setView(nullptr);
    // Confirms that the view is really gone before the news is posted. If a handler brought it
    // back, the same check after settle() would find it loaded.
    ASSERT_FALSE(screen->isViewLoaded());
    NotificationCenter::defaultCenter().post(NOTIFICATION_REMINDER_COUNTER_CHANGED);
    NotificationCenter::defaultCenter().post(NOTIFICATION_REMINDER_STORE_EXTERNALLY_CHANGED);
    settle();
    EXPECT_FALSE(screen->isViewLoaded());
}

TEST_F(ListsScreenTest, AStoredListThatIsGoneOpensTheDefaultList)
{
    makeList("Inbox");
    // This identifier matches no stored list, and it has to be set before open(), because the
    // screen picks its list while opening.
    KPSettings::getInstance().setSelectedCalendarIdentifier("no-such-list");
    auto screen = open();
    RefPtr<KPCalendar> fallback = dataSource()->defaultCalendar();
    ASSERT_TRUE(fallback);
    ASSERT_TRUE(screen->selectedCalendar());
    EXPECT_EQ(screen->selectedCalendar()->calendarIdentifier(), fallback->calendarIdentifier());
    // No identifier is left waiting to be selected, so the missing list is not still being looked
    // for after the default one has taken its place.
    EXPECT_TRUE(screen->calendarIdentifierToSelect().isEmpty());
}

TEST_F(ListsScreenTest, TemplateRowsHideTheirButtonWhileEditing)
{
    makeList("Trip", true);
    auto screen = open();
    auto cell = screen->cellForRowAtIndexPath(screen->tableView(), { 2, 0 });
    auto* row = dynamic_cast<KPTemplateCell*>(cell.get());
    ASSERT_TRUE(row);
    EXPECT_FALSE(row->btnCreateList().isHidden());
    EXPECT_EQ(row->rightConstraintPriority(), KPTemplateCell::buttonShownPriority);
    screen->setEditing(true);
    // The cell was asked for directly and is not one the table shows, so the test hands it the
    // host again after the mode change. The button and the constraint priority then follow the
    // screen's edit mode.
    row->setHost(screen.get());
    EXPECT_TRUE(row->btnCreateList().isHidden());
    EXPECT_EQ(row->rightConstraintPriority(), KPTemplateCell::buttonHiddenPriority);
    // The screen is still in edit mode, yet the button comes back: reuse resets the cell to its
    // plain state, and giving it a host is what applies the mode again.
    row->prepareForReuse();
    EXPECT_FALSE(row->btnCreateList().isHidden());
}

// A template row's button gives way to its swipe actions and comes back when they go, unless the
// screen is in edit mode then.
TEST_F(ListsScreenTest, TemplateRowsHideTheirButtonWhileTheirSwipeActionsShow)
{
    makeList("Trip", true);
    auto screen = open();
    screen->view()->setFrame({ {}, { 375, 2000 } });
    TableView& table = screen->tableView();
    table.layoutIfNeeded();
    IndexPath path { 2, 0 };
    ASSERT_TRUE(dynamic_cast<KPTemplateCell*>(table.cellForRowAtIndexPath(path).get()));
    // The row's cell as the table shows it now: the menu's coming and going may have refreshed it.
    auto buttonHidden = [&] {
        table.layoutIfNeeded();
        auto* row = dynamic_cast<KPTemplateCell*>(table.cellForRowAtIndexPath(path).get());
        if (!row)
            return false;
        // Visibility and constraint priority are two halves of one state, so they are compared on
        // every reading. Changing one without the other would leave the title laid out for a
        // button that is not there, or the reverse.
        EXPECT_EQ(row->rightConstraintPriority(),
            row->btnCreateList().isHidden() ? KPTemplateCell::buttonHiddenPriority : KPTemplateCell::buttonShownPriority);
        return row->btnCreateList().isHidden();
    };

    ASSERT_TRUE(table.showSwipeActions(path, false));
    EXPECT_TRUE(buttonHidden());
    // A cell made again for the row while its actions show, as when it scrolls back into view.
    auto againCell = screen->cellForRowAtIndexPath(table, path);
    auto again = dynamic_cast<KPTemplateCell*>(againCell.get());
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->btnCreateList().isHidden());
    table.hideSwipeActions();
    EXPECT_FALSE(buttonHidden());

    ASSERT_TRUE(table.showSwipeActions(path, false));
    EXPECT_TRUE(buttonHidden());
    // Action 1 is "More...", after "Delete" at 0. Performing it ends the swipe, so the button is
    // back while the menu is still waiting for its answer.
    ASSERT_TRUE(table.performTrailingSwipeAction(path, 1));
    EXPECT_FALSE(buttonHidden());
    settle();
    ASSERT_TRUE(answerAlert("Cancel"));
    settle();

    // Edit mode starts while the swipe actions show, so there are two reasons to hide the button.
    // It must stay hidden through the change and return only when edit mode ends.
    ASSERT_TRUE(table.showSwipeActions(path, false));
    screen->setEditing(true);
    EXPECT_TRUE(buttonHidden()) << "edit mode keeps it hidden";
    screen->setEditing(false);
    EXPECT_FALSE(buttonHidden());
}

// A row's menu, from its More... swipe, sits by its row: a list's offers Edit..., Copy as Template and
// Delete, and copying makes a template of the list's open reminders and opens it; a template's offers
// Create List instead. The Add button's sheet sits on the button.
TEST_F(ListsScreenTest, RowMenusSitByTheirRowsAndCopyAListAsATemplate)
{
    auto errands = makeList("Errands");
    addReminder(errands, "Post office");
    addReminder(errands, "Old", [](KPReminder& r) { r.setCompleted(true); });
    makeList("Trip", true);
    auto screen = open();
    screen->view()->setFrame({ {}, { 375, 2000 } });
    screen->tableView().layoutIfNeeded();
    // Checks the row's swipe actions, performs "More..." and returns the sheet it opened, or null
    // if there was not exactly one new alert. The count is taken beforehand because lastAlert()
    // could otherwise hand back the sheet of an earlier call. The row has to be laid out, as its
    // cell is compared with the popover's source view.
    auto menuOf = [&](IndexPath row) -> RefPtr<AlertController> {
        std::vector<RefPtr<ContextualAction>> swipes = screen->tableView().trailingSwipeActions(row);
        std::vector<String> titles;
        for (const auto& swipe : swipes)
            titles.push_back(swipe->title());
        EXPECT_EQ(titles, (std::vector<String> { "Delete", "More..." }));
        size_t before = m_presenter->presentedAlerts().size();
        EXPECT_TRUE(screen->tableView().performTrailingSwipeAction(row, 1));
        settle();
        if (m_presenter->presentedAlerts().size() != before + 1)
            return nullptr;
        RefPtr<AlertController> sheet = m_presenter->lastAlert();
        PopoverPresentationController* popover = sheet->popoverPresentationController();
        EXPECT_TRUE(popover && popover->sourceView() == screen->tableView().cellForRowAtIndexPath(row)) << "by its row";
        return sheet;
    };
    auto titlesOf = [](const AlertController& sheet) {
        std::vector<String> titles;
        for (const auto& action : sheet.actions())
            titles.push_back(action->title());
        return titles;
    };

    RefPtr<AlertController> listMenu = menuOf({ 1, 0 });
    ASSERT_TRUE(listMenu);
    EXPECT_EQ(titlesOf(*listMenu), (std::vector<String> { "Cancel", "Edit...", "Copy as Template", "Delete" }));
    ASSERT_TRUE(answerAlert("Copy as Template"));
    // The copy joins "Trip", so the templates group grows from 1 to 2, and the wait ends when the
    // screen shows both.
    ASSERT_TRUE(runUntil([&] { return screen->calendarGroups()[2]->calendars().size() == 2; }));
    RefPtr<KPCalendar> copied = screen->calendarGroups()[2]->calendars().back();
    EXPECT_EQ(copied->calendarType(), 3);
    EXPECT_EQ(titles(list(copied)), (std::vector<std::string> { "Post office" })) << "without the completed reminder";
    ASSERT_TRUE(screen->selectedCalendar());
    EXPECT_EQ(screen->selectedCalendar()->calendarIdentifier(), copied->calendarIdentifier());
    // Copying opened the new template over the lists, so the test returns to the root before it
    // uses the rows again.
    m_navigation->popToRootViewController(false);
    settle();

    RefPtr<AlertController> templateMenu = menuOf({ 2, 0 });
    ASSERT_TRUE(templateMenu);
    EXPECT_EQ(titlesOf(*templateMenu), (std::vector<String> { "Cancel", "Edit...", "Create List", "Delete" }));
    ASSERT_TRUE(answerAlert("Cancel"));

    // Edit... opens the list's editor; a saved title shows in the row and is stored.
    ASSERT_TRUE(menuOf({ 1, 0 }));
    ASSERT_TRUE(answerAlert("Edit..."));
    auto* navigation = dynamic_cast<NavigationController*>(m_navigation->presentedViewController().get());
    ASSERT_TRUE(navigation);
    auto* editor = dynamic_cast<KPCalendarEditor*>(navigation->topViewController().get());
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->title(), String("Edit List"));
    editor->edtTitle().setText("Chores");
    editor->edtTitle().sendActionsForControlEvents(ControlEvent::EditingChanged);
    editor->doSave();
    settle();
    // The title replaces "Errands" in its row; a second row here would mean that the editor had
    // made a new list instead of changing the old one.
    EXPECT_EQ(rowTitles(*screen, 1), (std::vector<String> { "Chores" }));
    KPCalendars stored = storedLists(0);
    EXPECT_TRUE(std::any_of(stored.begin(), stored.end(), [](const auto& list) { return list->title() == "Chores"; }));

    screen->doAddCalendar();
    settle();
    RefPtr<AlertController> addSheet = m_presenter->lastAlert();
    ASSERT_TRUE(addSheet && addSheet->popoverPresentationController());
    // This sheet is anchored to a bar button item, unlike the row menus, which are anchored to a
    // source view, so the button is recognised by its accessibility identifier.
    RefPtr<BarButtonItem> anchor = addSheet->popoverPresentationController()->barButtonItem();
    ASSERT_TRUE(anchor);
    EXPECT_EQ(anchor->accessibilityIdentifier(), String("btnAddCalendar"));
}
