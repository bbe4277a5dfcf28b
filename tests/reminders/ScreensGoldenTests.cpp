/*
 * Draws the reminder editor, the template editor and the lists screen and compares each with its
 * golden image. The tests save their data first, set the screen up before present() and change it,
 * where needed, between present() and render(). The virtual clock of the base class keeps dates
 * and animations the same from run to run.
 */
#include "ScreenTestSupport.h"

#include "reminders/KPCalendarEditor.h"
#include "reminders/KPCalendarsViewController.h"
#include "reminders/KPReminderCounterService.h"
#include "reminders/KPReminderEditor.h"
#include "reminders/KPReminderCounts.h"
#include "ui/CollectionView.h"
#include "ui/TableView.h"

using namespace Orvex;
using namespace RemindersTest;

namespace {

class ScreensGoldenTest : public ScreenTest {
protected:
    // Layout is forced because a test may have changed the screen since it was presented, by a tap
    // or by going back. settle() then carries the clock past animations, so the snapshot does not
    // catch one halfway.
    RefPtr<Image> render(const RefPtr<NavigationController>& navigation)
    {
        navigation->view()->setNeedsLayout();
        navigation->view()->layoutIfNeeded();
        settle();
        return navigation->view()->snapshot(1);
    }
};

} // namespace

TEST_F(ScreensGoldenTest, GoldenReminderEditor)
{
    auto reminder = addReminder(makeList("Home"), "Buy milk", [](KPReminder& r) {
        r.setNotes("Two litres, the organic one");
        r.setFlagged(true);
        r.setPriority(5);
        r.setTags({ "shop", "errand" });
        r.setDueDateComponents(ItemDateComponents::withTime(2026, 5, 3, 9, 30, 0, "UTC"));
    });
    auto editor = KPReminderEditor::newInstance();
    editor->setTitle("Edit Reminder");
    editor->setReminder(reminder);
    editor->setReminderDataSource(dataSource());
    editor->setFocusTitleEditor(false);
    auto navigation = present(editor);
    expectMatchesGolden(*render(navigation), "reminder-editor");
}

TEST_F(ScreensGoldenTest, GoldenTemplateEditor)
{
    auto templateList = makeList("Weekly shop", true);
    auto editor = KPCalendarEditor::newInstance();
    editor->setTitle("Edit Template");
    editor->setCalendar(templateList);
    auto navigation = present(editor);
    // Index 3 is the fourth colour; it is tapped after presenting, so the picture shows the choice
    // as a user would make it.
    editor->colorsView().tapItemAtIndexPath({ 0, 3 });
    expectMatchesGolden(*render(navigation), "template-editor");
}

TEST_F(ScreensGoldenTest, GoldenListsScreen)
{
    auto errands = makeList("Errands");
    // The clock stands at 1 May 2026, so both dated errands are overdue. With the undated one,
    // Errands has three reminders, two of them late.
    addReminder(errands, "Post office", [](KPReminder& r) { r.setDueDateComponents(ItemDateComponents::dateOnly(2026, 4, 28)); });
    addReminder(errands, "Pharmacy", [](KPReminder& r) { r.setDueDateComponents(ItemDateComponents::dateOnly(2026, 4, 29)); });
    addReminder(errands, "Bakery");
    auto work = makeList("Work");
    addReminder(work, "Report");
    makeList("Packing", true);
    // Lists of one display order come in the store's order, which is not fixed.
    int32_t order = 0;
    for (const auto& list : { errands, work }) {
        list->setDisplayOrder(order++);
        ASSERT_TRUE(dataSource()->saveCalendar(*list, {}));
    }
    auto screen = KPCalendarsViewController::newInstance();
    screen->setRemindersDataSource(dataSource());
    auto counters = KPReminderCounterService::serviceWithRemindersDataSource(dataSource());
    screen->setReminderCounterService(counters);
    auto navigation = present(screen);
    // The counts arrive some time after the request. Waiting for those of Errands keeps the
    // picture from being taken before there are numbers to show.
    counters->refresh();
    ASSERT_TRUE(runUntil([&] { return counters->countsForCalendar(*errands) != nullptr; }));
    screen->ready();
    // Moves the clock by the screen's own delay, so that the default list is opened now and can be
    // undone below, not later during render().
    settle(KPCalendarsViewController::showDefaultCalendarDelay);
    // Without a split view the default list is pushed over the lists: back to them.
    if (navigation->topViewController().get() != screen.get())
        navigation->popViewController(false);
    expectMatchesGolden(*render(navigation), "lists-screen");
}
