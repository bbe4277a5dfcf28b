/*
 * Checks which reminders the smart lists hold, how they are counted, and when the counter service
 * reports a change. Due dates are built from a virtual clock and places from one point in Berlin,
 * so the results do not depend on when or where the tests run. Membership and counts take separate
 * paths: listed() has a smart list fetch its own reminders, while counted() hands it reminders
 * already fetched. The two can differ, as they do for reminders in templates.
 */
#include "RemindersTestSupport.h"

#include "location/GeoCoordinate.h"
#include "notify/NotificationCenter.h"
#include "reminders/KPReminderCounterService.h"
#include "reminders/KPReminderCounts.h"
#include "reminders/KPReminderDates.h"
#include "reminders/KPReminderImpl.h"
#include "reminders/KPRemindersConstants.h"
#include "reminders/KPTodayCalendar.h"
#include "runtime/Clock.h"
#include "services/KPLocationManager.h"
#include "support/ScopedEnvironment.h"
#include "support/VirtualClock.h"
#include "utilities/KPLocation.h"
#include "utilities/NSDateExtended.h"
#include <atomic>
#include <map>

using namespace Orvex;
using namespace OrvexTest;
using namespace RemindersTest;

namespace {

constexpr double berlinLatitude = 52.52;
constexpr double berlinLongitude = 13.405;

// The latitude north of Berlin at that distance in metres, as the platform measures it.
double latitudeAtDistance(double metres)
{
    // Bisects between Berlin and 0.1 degrees further north, some 11 km, so distances beyond that
    // cannot be found. low stays nearer than the wanted distance and high at or past it: for 1000
    // m the first middle, about 5.6 km away, becomes high. Two hundred halvings exhaust the
    // precision of a double, and returning low keeps the result on the near side.
    double low = berlinLatitude, high = berlinLatitude + 0.1;
    for (int i = 0; i < 200; ++i) {
        double middle = (low + high) / 2;
        if (distanceBetween({ berlinLatitude, berlinLongitude }, { middle, berlinLongitude }) < metres)
            low = middle;
        else
            high = middle;
    }
    return low;
}

// The clock starts at 10:00 UTC on 6 May 2026. It is a member of this class, so the base has
// already started the framework and installed the data source when it is created.
class SmartListsTest : public RemindersTest::RemindersTest {
protected:
    SmartListsTest()
        : m_clock(utc(2026, 5, 6, 10))
    {
    }

    static std::optional<ItemDateComponents> dayFromToday(int days)
    {
        // Negative numbers give days in the past; the result carries a day and no time.
        return KPReminderDates::allDayDateComponents(NSDateExtended::incDay(Clock::now(), days));
    }
    // The longitude is always Berlin's, so the latitude alone sets the distance. The reminder is
    // told either on arrival or on leaving, never both.
    static void placeAt(KPReminder& reminder, double latitude, bool arrive = true)
    {
        auto place = KPLocation::locationWithLatitude(latitude, berlinLongitude, Value(), 0);
        place->setName("Spot");
        place->setNotifyWhenArrive(arrive);
        place->setNotifyWhenLeave(!arrive);
        reminder.addAlarm(KPReminderImpl::alarmForLocation(*place));
    }
    // Returns nothing for an identifier that no smart list has, just as for an empty list. A test
    // that expects no reminders therefore depends on the identifier being spelt right.
    KPReminders listed(const char* identifier)
    {
        for (auto& smart : dataSource()->customCalendars()) {
            if (smart->calendarIdentifier() == identifier) {
                std::atomic<bool> answered { false };
                KPReminders result;
                smart->listReminders([&](KPReminders reminders) {
                    result = std::move(reminders);
                    answered = true;
                }, false);
                EXPECT_TRUE(waitUntil([&] { return answered.load(); }));
                return result;
            }
        }
        return {};
    }
    // Gives the total first and the overdue ones second. The smart list picks what it counts from
    // the full listing, which leaves out completed reminders; an unknown identifier gives { 0, 0
    // }.
    std::pair<uint32_t, uint32_t> counted(const char* identifier)
    {
        KPReminders all = list(nullptr);
        for (auto& smart : dataSource()->customCalendars()) {
            if (smart->calendarIdentifier() == identifier) {
                auto counts = smart->countReminders(all);
                return { counts->count(), counts->overdueCount() };
            }
        }
        return {};
    }

    VirtualClock m_clock;
};

TEST_F(SmartListsTest, EachSmartListKeepsItsReminders)
{
    auto home = makeList("Home");
    auto packing = makeList("Packing", true);
    addReminder(home, "Yesterday, all day", [](KPReminder& r) { r.setDueDateComponents(dayFromToday(-1)); });
    addReminder(home, "Today, all day", [](KPReminder& r) { r.setDueDateComponents(dayFromToday(0)); });
    addReminder(home, "In three days", [](KPReminder& r) { r.setDueDateComponents(dayFromToday(3)); });
    addReminder(home, "Flagged, no date", [](KPReminder& r) { r.setFlagged(true); });
    addReminder(home, "Plain");
    // Due today, but in a template: it appears in none of the four lists expected below.
    addReminder(packing, "Template, due today", [](KPReminder& r) { r.setRelativeDueDate(RELATIVE_DUE_DATE_TODAY); });

    struct Case {
        const char* list;
        std::vector<std::string> titles;
        std::pair<uint32_t, uint32_t> counts;
    };
    // Today also holds what is overdue, hence two reminders there with one late. Scheduled takes
    // the three with a date, whatever the day, and yesterday's is the single overdue one wherever
    // it is listed.
    for (const auto& test : std::vector<Case> {
             { "today", { "Yesterday, all day", "Today, all day" }, { 2, 1 } },
             { "scheduled", { "Yesterday, all day", "Today, all day", "In three days" }, { 3, 1 } },
             { "all", { "Yesterday, all day", "Today, all day", "In three days", "Flagged, no date", "Plain" }, { 5, 1 } },
             { "flagged", { "Flagged, no date" }, { 1, 0 } },
         }) {
        auto titlesListed = titles(listed(test.list));
        // Both sides are sorted, so the test checks membership and says nothing about order.
        std::sort(titlesListed.begin(), titlesListed.end());
        auto expected = test.titles;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(titlesListed, expected) << test.list;
        EXPECT_EQ(counted(test.list), test.counts) << test.list;
    }
}

// Near is within 1000 m where the locale measures in metres, within 1609 m (a mile) elsewhere.
TEST_F(SmartListsTest, TodayHoldsRemindersNearTheDevice)
{
    auto home = makeList("Home");
    auto packing = makeList("Packing", true);
    struct Case {
        const char* locale;
        double limit;
    };
    // The German round has to come first: it checks the state before a place is known and then
    // places the device, and the American round relies on that place.
    for (const auto& test : std::vector<Case> { { "de_DE.UTF-8", 1000 }, { "en_US.UTF-8", 1609 } }) {
        ScopedEnvironment locale("LANG", test.locale);
        EXPECT_EQ(KPTodayCalendar::nearbyLocationDistance(), test.limit);
        // The distances lie just inside and just outside the limit: 999.95 m and 1001 m in the
        // first round, 1608.95 m and 1610 m in the second. The 5 cm leave room for rounding in the
        // measurement.
        auto atLimit = addReminder(home, "At the limit", [&](KPReminder& r) { placeAt(r, latitudeAtDistance(test.limit - 0.05)); });
        auto beyond = addReminder(home, "A metre beyond", [&](KPReminder& r) { placeAt(r, latitudeAtDistance(test.limit + 1)); });
        auto inTemplate = addReminder(packing, "Near, in a template", [&](KPReminder& r) { placeAt(r, berlinLatitude); });
        if (std::string(test.locale) == "de_DE.UTF-8") {
            // Where the process has not learnt a place yet (each test has a process of its own under
            // ctest), nothing is near.
            if (!KPLocationManager::locationManager()->location())
                EXPECT_TRUE(listed("today").empty()) << "no place is known yet";
            placeDeviceAt(berlinLatitude, berlinLongitude);
        }
        auto titlesListed = titles(listed("today"));
        std::sort(titlesListed.begin(), titlesListed.end());
        EXPECT_EQ(titlesListed, (std::vector<std::string> { "At the limit", "Near, in a template" })) << test.locale;
        EXPECT_EQ(counted("today"), (std::pair<uint32_t, uint32_t> { 1, 0 })) << test.locale << ": the template's reminder is listed, not counted";
        // Needed between the rounds: the reminder at 1001 m is too far for the first limit but
        // would count as near under the second, 1609 m.
        for (auto& reminder : { atLimit, beyond, inTemplate })
            dataSource()->deleteReminder(*reminder, nullptr);
    }
}

TEST_F(SmartListsTest, OverdueAndAllDay)
{
    auto home = makeList("Home");
    Date now = Clock::now();
    struct Case {
        const char* what;
        std::optional<ItemDateComponents> due;
        bool overdue;
    };
    auto timed = [](Date date) { return ItemDateComponents::fromDate(date, "UTC", true); };
    // The clock reads 10:00, so 09:59 is overdue and 10:01 is not. An all-day reminder becomes
    // overdue only once its day has passed, although today began ten hours ago.
    for (const auto& test : std::vector<Case> {
             { "all day, today", dayFromToday(0), false },
             { "all day, yesterday", dayFromToday(-1), true },
             { "a minute ago", timed(NSDateExtended::incMinute(now, -1)), true },
             { "in a minute", timed(NSDateExtended::incMinute(now, 1)), false },
             { "no due date", std::nullopt, false },
         }) {
        auto reminder = addReminder(home, test.what, [&](KPReminder& r) { r.setDueDateComponents(test.due); });
        EXPECT_EQ(reminder->overdue(), test.overdue) << test.what;
        // Without a due date a reminder is not all-day either, so the date is tested before its
        // time is looked at.
        EXPECT_EQ(reminder->allDay(), test.due && !test.due->hasTime) << test.what;
    }
}

TEST_F(SmartListsTest, TheCounterServiceCountsEveryListAtOnceAndTellsOnlyOfChanges)
{
    auto home = makeList("Home");
    auto work = makeList("Work");
    addReminder(home, "Late", [](KPReminder& r) { r.setDueDateComponents(dayFromToday(-2)); });
    addReminder(home, "Soon", [](KPReminder& r) { r.setDueDateComponents(dayFromToday(1)); });
    addReminder(work, "Flagged", [](KPReminder& r) { r.setFlagged(true); });
    auto service = KPReminderCounterService::serviceWithRemindersDataSource(dataSource());
    EXPECT_FALSE(service->countsForCalendar(*home)) << "nothing before the first refresh";
    // Counts the notifications, so the test can tell a refresh that changed something from one
    // that did not.
    std::atomic<int> posts { 0 };
    auto observer = NotificationCenter::defaultCenter().addObserver(NOTIFICATION_REMINDER_COUNTER_CHANGED, [&](const Notification& n) {
        EXPECT_EQ(n.object().object(), service.get());
        ++posts;
    });
    service->refresh();
    ASSERT_TRUE(waitUntil([&] { return posts.load() == 1; }));
    std::map<std::string, std::pair<uint32_t, uint32_t>> counts;
    // The smart lists are among these calendars too, as the identifiers looked up below show. One
    // that was absent would read as { 0, 0 } from the map, which none of the expectations accepts.
    for (auto& list : dataSource()->allCalendars()) {
        auto found = service->countsForCalendar(*list);
        ASSERT_TRUE(found) << list->title().utf8();
        counts[list->calendarIdentifier().utf8()] = { found->count(), found->overdueCount() };
    }
    // Home holds Late and Soon, and only Late is overdue. Soon is due tomorrow, so today counts
    // Late alone, scheduled counts both, and all adds the flagged one from Work to make three.
    EXPECT_EQ(counts[home->calendarIdentifier().utf8()], (std::pair<uint32_t, uint32_t> { 2, 1 }));
    EXPECT_EQ(counts[work->calendarIdentifier().utf8()], (std::pair<uint32_t, uint32_t> { 1, 0 }));
    EXPECT_EQ(counts["today"], (std::pair<uint32_t, uint32_t> { 1, 1 }));
    EXPECT_EQ(counts["scheduled"], (std::pair<uint32_t, uint32_t> { 2, 1 }));
    EXPECT_EQ(counts["all"], (std::pair<uint32_t, uint32_t> { 3, 1 }));
    EXPECT_EQ(counts["flagged"], (std::pair<uint32_t, uint32_t> { 1, 0 }));

    // The same counts again: nothing is posted (the store's queue has answered that listing once this
    // one is answered). A new reminder: posted.
    service->refreshImpl();
    list(nullptr);
    EXPECT_EQ(posts.load(), 1);
    addReminder(work, "One more");
    service->refreshImpl();
    ASSERT_TRUE(waitUntil([&] { return posts.load() == 2; }));
    // The flagged reminder and the new one. The count is read after the second notification, when
    // the service already holds the new numbers.
    EXPECT_EQ(service->countsForCalendar(*work)->count(), 2u);
    service->releaseResources();
}

} // namespace
