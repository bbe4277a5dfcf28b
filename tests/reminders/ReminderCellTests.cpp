#include "ListScreenFixture.h"
#include "RemindersTestSupport.h"

#include "reminders/KPReminderCell.h"
#include "reminders/KPReminderCellDetailBand.h"
#include "reminders/KPReminderCompletionView.h"
#include "reminders/KPRemindersViewController.h"
#include "reminders/KPRemindersViewGroupDataSource.h"
#include "support/VirtualClock.h"
#include "ui/Appearance.h"
#include "ui/Label.h"
#include "ui/NavigationController.h"
#include "ui/ScreenDriver.h"
#include "ui/ScriptedPresenter.h"
#include "ui/SystemColors.h"
#include "ui/TableView.h"
#include "ui/TextView.h"
#include "ui/Window.h"
#include "utilities/UIColorExtended.h"

using namespace Orvex;
using namespace OrvexTest;
using namespace RemindersTest;

namespace {

// Reminder rows over a shown list screen, which is their host.
class ReminderCellTest : public RemindersTest::ListScreenFixture {
protected:
    // A row of the screen, not in its table, showing the reminder.
    RefPtr<KPReminderCell> row(const RefPtr<KPReminder>& reminder)
    {
        auto cell = make<KPReminderCell>();
        cell->setHost(screen.get());
        cell->setReminder(reminder);
        return cell;
    }
    KPReminderCell* shownRow(const KPReminder& reminder)
    {
        std::optional<IndexPath> path = screen->indexPathForReminder(reminder);
        if (!path)
            return nullptr;
        presenter->window()->update();
        screen->tableView().layoutIfNeeded();
        return dynamic_cast<KPReminderCell*>(screen->tableView().cellForRowAtIndexPath(*path).get());
    }
    static String hex(const RefPtr<Color>& color) { return color ? UIColorExtended::hexString(*color) : String("none"); }
};

} // namespace

// The date line: none for an open reminder without a date; a completed one shows when it was done,
// date and time, without an image; an all-day reminder shows its day and no time; a date passed reads in
// red; a relative due date reads by its name with the timer image.
TEST_F(ReminderCellTest, TheDateLineOfEachKindOfReminder)
{
    VirtualClock clock(utc(2026, 5, 6, 10));
    open(errands, 0);
    String secondary = hex(SystemColors::secondaryLabel(Appearance::currentInterfaceStyle()));
    String red = hex(SystemColors::systemRed());
    struct Case {
        const char* title;
        std::function<void(KPReminder&)> setUp;
        const char* text; // null: no line
        bool image;
        bool isRed;
    } cases[] = {
        { "Open", [](KPReminder&) { }, nullptr, false, false },
        { "Done", [](KPReminder& r) { r.setCompleted(true); r.setCompletionDate(utc(2026, 5, 5, 9, 30)); }, "Yesterday, 9:30 AM", false, false },
        { "Day", [](KPReminder& r) { r.setDueDateComponents(ItemDateComponents::dateOnly(2026, 5, 20)); }, "5/20/26", true, false },
        { "Late", [](KPReminder& r) { r.setDueDateComponents(ItemDateComponents::withTime(2026, 5, 1, 8, 0, 0, "UTC")); }, "5/1/26, 8:00 AM", true, true },
        { "Weekend", [](KPReminder& r) { r.setRelativeDueDate(-3); }, "Weekend", true, false },
    };
    for (const Case& c : cases) {
        auto cell = row(addReminder(errands, c.title, c.setUp));
        KPReminderCellDetailBand* line = cell->bandDates();
        if (!c.text) {
            EXPECT_FALSE(line) << c.title;
            continue;
        }
        ASSERT_TRUE(line) << c.title;
        std::string text = line->title().utf8();
        for (size_t at; (at = text.find("\xE2\x80\xAF")) != std::string::npos;)
            text.replace(at, 3, " ");
        EXPECT_EQ(text, c.text) << c.title;
        EXPECT_EQ(static_cast<bool>(line->image()), c.image) << c.title;
        EXPECT_EQ(hex(line->label().textColor()), c.isRed ? red : secondary) << c.title;
        EXPECT_EQ(cell->stkContent().arrangedSubviews().at(1).get(), static_cast<View*>(line)) << "the line follows the title";
    }
}

// In a list grouped by due date the section tells the day, so an open reminder's row does not repeat
// it: a timed one reads its time alone, an all-day one has no date line, until its title is being
// edited: a date set then shows, and goes once the entry ends.
TEST_F(ReminderCellTest, AListGroupedByDueDateShowsTheDayOnlyWhileTyping)
{
    VirtualClock clock(utc(2026, 5, 6, 10));
    auto dentist = addReminder(errands, "Dentist", [](KPReminder& r) {
        r.setDueDateComponents(ItemDateComponents::withTime(2026, 5, 20, 9, 0, 0, "UTC"));
    });
    auto bins = addReminder(errands, "Bins", [](KPReminder& r) {
        r.setDueDateComponents(ItemDateComponents::dateOnly(2026, 5, 21));
    });
    open(errands, 3);
    ASSERT_EQ(screen->remindersViewGroupDataSource()->groupByProperty(), String("dueDateComponents"));
    KPReminderCell* timed = shownRow(*dentist);
    ASSERT_TRUE(timed && timed->bandDates());
    std::string time = timed->bandDates()->title().utf8();
    for (size_t at; (at = time.find("\xE2\x80\xAF")) != std::string::npos;)
        time.replace(at, 3, " ");
    EXPECT_EQ(time, "9:00 AM") << "the time without the day";

    KPReminderCell* cell = shownRow(*bins);
    ASSERT_TRUE(cell);
    EXPECT_FALSE(cell->bandDates()) << "the section tells the day";
    cell->startEditing();
    drainMainLoop();
    ASSERT_EQ(screen->editedReminderCell(), cell);
    EXPECT_TRUE(cell->shouldShowDate());
    // As the keyboard bar's date keys do.
    cell->updateDates();
    ASSERT_TRUE(cell->bandDates());
    EXPECT_EQ(cell->bandDates()->title(), String("5/21/26"));
    cell->stopEditing();
    drainMainLoop();
    cell = shownRow(*bins);
    ASSERT_TRUE(cell);
    EXPECT_FALSE(cell->bandDates());
}

// A template's reminders are not done: their circle starts typing the title instead.
TEST_F(ReminderCellTest, ATemplatesCircleStartsTypingTheTitle)
{
    auto trip = makeList("Trip", true);
    auto passport = addReminder(trip, "Passport");
    open(trip, 0);
    KPReminderCell* cell = shownRow(*passport);
    ASSERT_TRUE(cell);
    EXPECT_FALSE(cell->completionView().enabled());
    ScreenDriver driver(presenter->window());
    ASSERT_TRUE(driver.tap(cell->completionView()));
    drainMainLoop();
    EXPECT_TRUE(cell->edtTitle().isEditing()) << "the title took the focus";
    EXPECT_FALSE(reread(*passport)->isCompleted());
    cell->stopEditing();
    drainMainLoop();
    EXPECT_FALSE(reread(*passport)->isCompleted());
}
