/*
 * These tests check how reminders are split into titled groups, in which order, and how the groups
 * change when a reminder is added, edited, deleted or refused. A helper builds a grouping for a
 * list and a layout number, refreshes it and waits for the answer; the tests then compare titles
 * and rows. Changes come back as update blocks, which are run on a real table that takes its
 * counts from the same grouping, so a block that does not fit the new groups shows up. The clock
 * stands at a fixed Wednesday, because day titles and due dates depend on it.
 */
#include "RemindersTestSupport.h"

#include "model/KPSettings.h"
#include "reminders/KPReminderDates.h"
#include "reminders/KPReminderDueDateGroup.h"
#include "reminders/KPReminderGroupBuilder.h"
#include "reminders/KPReminderImpl.h"
#include "reminders/KPRemindersConstants.h"
#include "reminders/KPRemindersPalette.h"
#include "reminders/KPRemindersViewGroupDataSource.h"
#include "runtime/Clock.h"
#include "support/ScopedEnvironment.h"
#include "support/VirtualClock.h"
#include "text/AttributedString.h"
#include "ui/TableView.h"
#include "ui/TableViewCell.h"
#include "utilities/KPLocation.h"
#include "utilities/NSDateExtended.h"

using namespace Orvex;
using namespace OrvexTest;
using namespace RemindersTest;

namespace {

// A table laid out from the grouping as the list screen shows it (a section a group, its reminders and
// an add row), so that the changes the grouping answers are checked against its counts.
class GroupedTable final : public TableViewDataSource {
public:
    // The table reads its first counts here, so it must be built after the grouping was refreshed
    // and before the change under test. It points back to this object, which must therefore not be
    // copied or moved.
    explicit GroupedTable(KPRemindersViewGroupDataSource& grouping)
        : m_grouping(grouping)
    {
        table->setFrame({ { 0, 0 }, { 320, 2000 } });
        table->setDataSource(this);
        table->reloadData();
        table->layoutIfNeeded();
    }
    size_t numberOfSections(TableView&) override { return m_grouping.reminderGroups().size(); }
    // The extra row is the add row: an empty group still has one row, which is the 1 that tests
    // expect for an emptied section.
    size_t numberOfRowsInSection(TableView&, size_t section) override { return m_grouping.reminderGroups()[section]->reminders().size() + 1; }
    RefPtr<TableViewCell> cellForRowAtIndexPath(TableView&, IndexPath) override { return make<TableViewCell>(); }
    void apply(const KPRemindersViewGroupDataSource::UpdateBlock& block)
    {
        // A failed assertion leaves only this function; the test that called it goes on.
        ASSERT_TRUE(block);
        table->beginUpdates();
        // The block makes its insertions and deletions between the begin and the end, so that the
        // table takes them as one change and compares the result with the grouping's counts.
        block(*table);
        table->endUpdates();
    }

    RefPtr<TableView> table { make<TableView>() };

private:
    KPRemindersViewGroupDataSource& m_grouping;
};

class GroupingTest : public RemindersTest::RemindersTest {
protected:
    // Wednesday 6 May 2026, 10:00 UTC.
    GroupingTest()
        : m_clock(utc(2026, 5, 6, 10))
    {
        // The settings object is shared by the whole process, so a test that shows completed
        // reminders would otherwise change the outcome of those after it.
        KPSettings::getInstance().setShowCompletedReminders(false);
    }
    // Counted from the virtual clock, as all-day components: -1 is 5 May, 0 is 6 May and 3 is 9
    // May 2026.
    static std::optional<ItemDateComponents> dayFromToday(int days)
    {
        return KPReminderDates::allDayDateComponents(NSDateExtended::incDay(Clock::now(), days));
    }
    // Each call makes a new model and loads it afresh. Tests that save reminders past the model
    // call this again to see them.
    RefPtr<KPRemindersViewGroupDataSource> grouping(const RefPtr<KPCalendar>& list, int64_t layout)
    {
        auto model = KPRemindersViewGroupDataSource::groupDataSourceWith(dataSource(), nullptr);
        // List and layout are set before the refresh, as it is the refresh that forms the groups
        // from them.
        model->setCalendar(list);
        model->setCalendarLayout(layout);
        bool refreshed = false;
        model->refresh([&](const KPReminderGroups&) { refreshed = true; });
        // The answer may need the main loop, so the loop is run until it has come; the groups are
        // read only after that.
        EXPECT_TRUE(runUntil([&] { return refreshed; }));
        return model;
    }
    static std::vector<std::string> groupTitles(const KPRemindersViewGroupDataSource& model)
    {
        std::vector<std::string> result;
        for (const auto& group : model.reminderGroups())
            result.push_back(group->title().utf8());
        return result;
    }
    // An empty group gives an empty vector and is not skipped, so positions here match the group
    // and section indexes.
    static std::vector<std::vector<std::string>> rows(const KPRemindersViewGroupDataSource& model)
    {
        std::vector<std::vector<std::string>> result;
        for (const auto& group : model.reminderGroups())
            result.push_back(titles(group->reminders()));
        return result;
    }
    // Finds a smart list by its identifier and answers null if there is none.
    RefPtr<KPCalendar> smart(const char* identifier)
    {
        for (auto& list : dataSource()->customCalendars()) {
            if (list->calendarIdentifier() == identifier)
                return list;
        }
        return nullptr;
    }

    VirtualClock m_clock;
};

TEST_F(GroupingTest, ThePlainLayoutIsOneUntitledGroup)
{
    auto home = makeList("Home");
    auto model = grouping(home, 0);
    ASSERT_EQ(model->reminderGroups().size(), 1u);
    EXPECT_TRUE(model->reminderGroups()[0]->title().isEmpty());
    EXPECT_TRUE(model->reminderGroups()[0]->reminders().empty());
    // The plain layout groups by no property, so the name is an empty string.
    EXPECT_EQ(model->groupByProperty(), String());
}

TEST_F(GroupingTest, ScheduledGroupsByDayWithAlwaysAToday)
{
    auto home = makeList("Home");
    addReminder(home, "Late", [](KPReminder& r) { r.setDueDateComponents(dayFromToday(-1)); });
    addReminder(home, "Later", [](KPReminder& r) { r.setDueDateComponents(dayFromToday(3)); });
    addReminder(home, "Undated");
    auto model = grouping(smart("scheduled"), smart("scheduled")->calendarLayout());
    // Undated has no day and appears nowhere. Today holds nothing and is still listed between the
    // past and the coming day.
    EXPECT_EQ(groupTitles(*model), (std::vector<std::string> { "Yesterday", "Today", "Sat May 9, 2026" }));
    EXPECT_EQ(rows(*model), (std::vector<std::vector<std::string>> { { "Late" }, {}, { "Later" } }));
    auto& yesterday = static_cast<KPReminderDueDateGroup&>(*model->reminderGroups()[0]);
    // A day already past has a red title, today the ordinary label colour.
    EXPECT_TRUE(yesterday.titleColor()->isEqual(*KPRemindersPalette::red()));
    EXPECT_TRUE(model->reminderGroups()[1]->titleColor()->isEqual(*KPRemindersPalette::label()));
    EXPECT_EQ(model->groupByProperty(), REMINDER_PROPERTY_DUE_DATE_COMPONENTS);
    EXPECT_EQ(model->defaultReminderGroup(), model->reminderGroups()[1]) << "today takes new reminders";

    // Adding to a day's group gives the reminder that day, all day.
    GroupedTable table(*model);
    // The new reminder takes its day from the group but is not yet in it; that happens with
    // addReminder, whose block also tells the table.
    auto added = model->newReminderForGroup(*model->reminderGroups()[2]);
    added->setTitle("Also later");
    table.apply(model->addReminder(added));
    EXPECT_EQ(added->dueDateComponents(), dayFromToday(3));
    EXPECT_TRUE(added->allDay());
    EXPECT_EQ(rows(*model)[2], (std::vector<std::string> { "Later", "Also later" }));

    // Emptied, a past day goes; today stays.
    auto late = model->reminderGroups()[0]->reminders()[0];
    table.apply(model->deleteReminder(late));
    EXPECT_EQ(groupTitles(*model), (std::vector<std::string> { "Today", "Sat May 9, 2026" }));
    // With yesterday's group gone, Today has moved from index 1 to 0. A reminder is added and
    // deleted again to show that Today also stays after having held something.
    auto toToday = model->newReminderForGroup(*model->reminderGroups()[0]);
    toToday->setTitle("Now");
    table.apply(model->addReminder(toToday));
    table.apply(model->deleteReminder(toToday));
    EXPECT_EQ(groupTitles(*model), (std::vector<std::string> { "Today", "Sat May 9, 2026" }));
}

TEST_F(GroupingTest, PriorityGroupsOrderAndMoves)
{
    auto home = makeList("Home");
    // One reminder for each priority, added with none first, so the expected order cannot come
    // from the order of adding.
    for (uint64_t priority : { REMINDER_PRIORITY_NONE, REMINDER_PRIORITY_HIGH, REMINDER_PRIORITY_MEDIUM, REMINDER_PRIORITY_LOW })
        addReminder(home, std::to_string(priority).c_str(), [&](KPReminder& r) { r.setPriority(priority); });
    auto model = grouping(home, 4);
    EXPECT_EQ(groupTitles(*model), (std::vector<std::string> { "!!!", "!!", "!", "None" }));
    GroupedTable table(*model);
    auto medium = model->reminderGroups()[1]->reminders()[0];
    // The reminder already has its new priority when updateReminder is called, so its old group
    // cannot be worked out from it. The grouping has to know where the reminder was.
    medium->setPriority(REMINDER_PRIORITY_HIGH);
    table.apply(model->updateReminder(medium));
    EXPECT_EQ(groupTitles(*model), (std::vector<std::string> { "!!!", "!", "None" })) << "the emptied !! section goes";
    EXPECT_EQ(rows(*model)[0].size(), 2u);
    // Index 2 is now None, because the !! section before it was removed.
    auto none = model->reminderGroups()[2]->reminders()[0];
    none->setPriority(REMINDER_PRIORITY_LOW);
    table.apply(model->updateReminder(none));
    EXPECT_EQ(groupTitles(*model), (std::vector<std::string> { "!!!", "!", "None" })) << "None stays when emptied";
    // Only the add row is left in the emptied None section.
    EXPECT_EQ(table.table->numberOfRowsInSection(2), 1u);
}

TEST_F(GroupingTest, UnflaggingInTheFlaggedListRemovesTheRow)
{
    auto home = makeList("Home");
    addReminder(home, "Flagged", [](KPReminder& r) { r.setFlagged(true); });
    addReminder(home, "Plain");
    auto model = grouping(smart("flagged"), 5);
    ASSERT_EQ(rows(*model), (std::vector<std::vector<std::string>> { { "Flagged" } }));
    GroupedTable table(*model);
    auto flagged = model->reminderGroups()[0]->reminders()[0];
    // Unflagged, the reminder no longer belongs to this list at all: the update must delete its
    // row and not move it, while the single group stays.
    flagged->setFlagged(false);
    table.apply(model->updateReminder(flagged));
    EXPECT_EQ(rows(*model), (std::vector<std::vector<std::string>> { {} }));
    EXPECT_EQ(table.table->numberOfRowsInSection(0), 1u);
}

TEST_F(GroupingTest, TodayGroupsNearbyDueTodayAndOverdue)
{
    auto home = makeList("Home");
    auto model = grouping(smart("today"), 1);
    EXPECT_EQ(groupTitles(*model), (std::vector<std::string> { "Due Today" })) << "an empty list";

    // A place far from the device makes no reminder near: due today, it is due today.
    placeDeviceAt(52.52, 13.405);
    // A tenth of a degree of latitude is about 11 km from the device.
    auto far = KPLocation::locationWithLatitude(52.62, 13.405, Value(), 0);
    far->setNotifyWhenArrive(true);
    auto away = addReminder(home, "Far away", [&](KPReminder& r) {
        r.addAlarm(KPReminderImpl::alarmForLocation(*far));
        r.setDueDateComponents(dayFromToday(0));
    });
    model = grouping(smart("today"), 1);
    EXPECT_EQ(groupTitles(*model), (std::vector<std::string> { "Due Today" }));
    EXPECT_EQ(rows(*model), (std::vector<std::vector<std::string>> { { "Far away" } }));
    // Removed again, so that it does not turn up among the rows compared below.
    ASSERT_TRUE(dataSource()->deleteReminder(*away, nullptr));

    Date now = Clock::now();
    // The clock stands at 10:00, so these two are due at 08:00 and 09:00. Both times have passed,
    // yet the reminders count as due today; overdue is kept for earlier days.
    addReminder(home, "At eight", [&](KPReminder& r) { r.setDueDateComponents(ItemDateComponents::fromDate(NSDateExtended::incHour(now, -2), "UTC", true)); });
    addReminder(home, "At nine", [&](KPReminder& r) { r.setDueDateComponents(ItemDateComponents::fromDate(NSDateExtended::incHour(now, -1), "UTC", true)); });
    addReminder(home, "Yesterday", [](KPReminder& r) { r.setDueDateComponents(dayFromToday(-1)); });
    model = grouping(smart("today"), 1);
    EXPECT_EQ(groupTitles(*model), (std::vector<std::string> { "Due Today", "Overdue" }));
    EXPECT_EQ(rows(*model), (std::vector<std::vector<std::string>> { { "At eight", "At nine" }, { "Yesterday" } }));

    // 0.0001 degrees of latitude is about 11 metres. The reminder gets no due date, so only its
    // place can bring it into the Today list.
    auto here = KPLocation::locationWithLatitude(52.5201, 13.405, Value(), 0);
    here->setName("Corner");
    here->setNotifyWhenArrive(true);
    addReminder(home, "Near", [&](KPReminder& r) { r.addAlarm(KPReminderImpl::alarmForLocation(*here)); });
    {
        // The unit follows the locale in LANG: kilometres for German here, miles for US English
        // below. The groups are built again each time under the new setting, and the scope puts
        // the old value back.
        ScopedEnvironment metric("LANG", "de_DE.UTF-8");
        model = grouping(smart("today"), 1);
        EXPECT_EQ(groupTitles(*model), (std::vector<std::string> { "Nearby", "Due Today", "Overdue" }));
        EXPECT_EQ(model->reminderGroups()[0]->attributedTitle()->string(), "Nearby (~1 km)");
    }
    ScopedEnvironment imperial("LANG", "en_US.UTF-8");
    model = grouping(smart("today"), 1);
    EXPECT_EQ(model->reminderGroups()[0]->attributedTitle()->string(), "Nearby (~1 mi)");
}

// Rows name the days around today by today's bounds: they must agree with the calendar's own days,
// midnights and the days when the clocks change included.
TEST_F(GroupingTest, YesterdayTodayAndTomorrowFollowTheZonesMidnights)
{
    // Declared first, so that the zone is read again once the variable is back.
    struct ZoneReset {
        ~ZoneReset() { ::tzset(); }
    } reset;
    ScopedEnvironment zone("TZ", "America/New_York");
    ::tzset();
    // 8 March 2026 has 23 hours in New York, 1 November 2026 has 25: each is, in turn, yesterday, today
    // and tomorrow, at noon and just before midnight.
    for (Date now : { utc(2026, 3, 7, 17), utc(2026, 3, 8, 16), utc(2026, 3, 9, 3, 30), utc(2026, 3, 9, 16),
             utc(2026, 10, 31, 16), utc(2026, 11, 1, 17), utc(2026, 11, 2, 4, 30), utc(2026, 11, 2, 17), utc(2026, 5, 6, 10) }) {
        VirtualClock clock(now);
        // Quarter hours are exact in binary, so the steps do not drift, and as each starting time
        // lies on a quarter hour they land exactly on the midnights. For noon on 8 March, 16:00
        // UTC, the day began at 05:00 UTC: 11 hours back, not 12.
        for (double hours = -60; hours <= 60; hours += 0.25) {
            Date date = now.addingTimeInterval(hours * 3600);
            // The second date lies a millisecond earlier, so at a midnight one belongs to the new
            // day and the other still to the old.
            for (Date at : { date, date.addingTimeInterval(-0.001) }) {
                // Nine clock times with 481 steps and two dates each make 8658 dates; without the
                // trace a failure would not tell which one it was.
                SCOPED_TRACE(testing::Message() << now.timeIntervalSinceReferenceDate() << " " << at.timeIntervalSinceReferenceDate());
                EXPECT_EQ(KPReminderDates::isYesterday(at), NSDateExtended::sameDay(at, NSDateExtended::incDay(now, -1)));
                EXPECT_EQ(KPReminderDates::isToday(at), NSDateExtended::sameDay(at, now));
                EXPECT_EQ(KPReminderDates::isTomorrow(at), NSDateExtended::sameDay(at, NSDateExtended::incDay(now, 1)));
            }
        }
    }
}

TEST_F(GroupingTest, CompletedRemindersSortLatestFirstOnlyWhenShown)
{
    auto home = makeList("Home");
    addReminder(home, "Done first", [](KPReminder& r) { r.setCompletionDate(utc(2026, 5, 1)); });
    addReminder(home, "Open");
    addReminder(home, "Done last", [](KPReminder& r) { r.setCompletionDate(utc(2026, 5, 3)); });
    // Set before the grouping is built, because the choice is applied when the reminders are
    // loaded.
    KPSettings::getInstance().setShowCompletedReminders(true);
    auto shown = grouping(home, 0);
    // Done last, completed on 3 May, comes before Done first of 1 May, against the order of
    // adding; the open reminder precedes both.
    EXPECT_EQ(rows(*shown), (std::vector<std::vector<std::string>> { { "Open", "Done last", "Done first" } }));
    KPSettings::getInstance().setShowCompletedReminders(false);
    auto hidden = grouping(home, 0);
    EXPECT_EQ(rows(*hidden), (std::vector<std::vector<std::string>> { { "Open" } }));

    // In a day's group an all-day reminder comes before one at 08:00 the same day.
    addReminder(home, "At eight", [](KPReminder& r) { r.setDueDateComponents(ItemDateComponents::withTime(2026, 5, 7, 8, 0, 0, "UTC")); });
    addReminder(home, "All day", [](KPReminder& r) { r.setDueDateComponents(ItemDateComponents::dateOnly(2026, 5, 7)); });
    auto scheduled = grouping(smart("scheduled"), 3);
    // Today's group comes before 7 May, so the day under test is the last group.
    EXPECT_EQ(rows(*scheduled).back(), (std::vector<std::string> { "All day", "At eight" }));
}

TEST_F(GroupingTest, TheAllListGroupsByListInTheStoresOrder)
{
    auto home = makeList("Home");
    auto work = makeList("Work");
    // Home was made first but is given the higher number, so the expected Work, Home can only come
    // from the display order.
    home->setDisplayOrder(2);
    work->setDisplayOrder(1);
    dataSource()->saveCalendar(*home, nullptr);
    dataSource()->saveCalendar(*work, nullptr);
    addReminder(home, "Sweep");
    addReminder(work, "Report");
    auto model = grouping(smart("all"), 2);
    EXPECT_EQ(groupTitles(*model), (std::vector<std::string> { "Work", "Home" }));
    EXPECT_EQ(model->groupByProperty(), REMINDER_PROPERTY_CALENDAR);
}

// A change the store refuses leaves the groups as they were, is reported and reloads the table.
TEST_F(GroupingTest, RefusedSavesAreReportedAndRefreshed)
{
    // The model is given a plain address of this object, so the screen is declared first and
    // outlives the model.
    struct Screen final : KPRemindersViewGroupDataSourceDelegate {
        void remindersViewGroupDataSourceChanged(KPRemindersViewGroupDataSource&) override { }
        void remindersViewGroupDataSourceFailed(KPRemindersViewGroupDataSource&, const String& message) override { failures.push_back(message.utf8()); }
        void remindersViewGroupDataSourceNeedsRefresh(KPRemindersViewGroupDataSource&) override { ++refreshes; }
        std::vector<std::string> failures;
        int refreshes { 0 };
    } screen;
    auto home = makeList("Home");
    auto model = grouping(home, 0);
    model->setDelegate(&screen);
    GroupedTable table(*model);
    auto reminder = model->newReminderForGroup(*model->reminderGroups()[0]);
    reminder->setTitle("Nowhere to go");
    // A list the store has never saved.
    reminder->setCalendar(dataSource()->newCalendar());
    // A block comes back even for a refused save, as apply asserts, and running it must leave the
    // table in step with the unchanged groups.
    table.apply(model->addReminder(reminder));
    ASSERT_EQ(screen.failures.size(), 1u);
    // True only if the message starts with this text; the store's own reason after it is left
    // open.
    EXPECT_EQ(screen.failures[0].rfind("Failed to save reminder: ", 0), 0u);
    EXPECT_EQ(screen.refreshes, 1);
    EXPECT_TRUE(model->reminderGroups()[0]->reminders().empty());
}

} // namespace
