/*
 * Checks when schedules run next, when they stop, and how they are stored, compared and described.
 * Most tests build a schedule through schedule(), ask it for the next date after a fixed
 * reference, and compare both sides through text(). Expected Berlin times come from berlin(),
 * which works out the summer time rule by itself and so does not lean on the zone handling under
 * test. The fixture sets the process time zone, which the schedules read, and the tests on wording
 * also pin the current time with a virtual clock.
 */
#include "model/KPJSONSerializer.h"
#include "model/KPSchedule.h"
#include "model/KPScheduleDaily.h"
#include "model/KPScheduleMonthly.h"
#include "model/KPScheduleWeekly.h"
#include "model/KPScheduleYearly.h"
#include "runtime/Array.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Clock.h"
#include "runtime/Dictionary.h"
#include "support/ScopedEnvironment.h"
#include "support/TestSupport.h"
#include "support/VirtualClock.h"
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>
#include <optional>
#include <string>

using namespace Orvex;

namespace {

using OrvexTest::ScopedEnvironment;
using OrvexTest::utc;
using OrvexTest::VirtualClock;

// Stands for an action: the schedules read its run count by key.
class ScheduleTestAction final : public Object {
    ORVEX_OBJECT(ScheduleTestAction, Object)
public:
    // A default action has not run yet; the tests on end conditions pass 2 and 3 to stand on
    // either side of a limit of 3.
    explicit ScheduleTestAction(int64_t count = 0) : m_count(count) { }
    int64_t scheduledTimesCount() const { return m_count; }

private:
    int64_t m_count;
};

// Gives the day of the month of the last Sunday, by stepping back from the month's last day by its
// weekday. For October 2024 the 31st is a Thursday (4), so the answer is 27.
int lastSunday(int year, int month)
{
    // March and October are the months berlin() asks about, and both have 31 days.
    int lastDay = month == 3 || month == 10 ? 31 : 30;
    long days = std::lround(std::floor(utc(year, month, lastDay).timeIntervalSince1970() / 86400));
    int weekday = static_cast<int>((days + 4) % 7); // 1970-01-01 was a Thursday; 0 is Sunday
    return lastDay - weekday;
}

// A Berlin wall time: summer time from the last Sunday of March to the last Sunday of October, changing at
// 01:00 UTC. A wall time the change repeats is its first occurrence; one it skips is read in winter time.
Date berlin(int year, int month, int day, int hour, int minute = 0, int second = 0)
{
    // Tries the wall time as summer time (UTC+2) first and keeps it if that instant lies within
    // the summer period. On 27 October 2024, 02:30 gives 00:30 UTC, before the change at 01:00, so
    // the first occurrence wins. On 31 March 2024, 02:30 also gives 00:30 UTC, too early for
    // summer time, and falls through to 01:30 UTC.
    Date summer = utc(year, month, day, hour, minute, second).addingTimeInterval(-7200);
    if (summer >= utc(year, 3, lastSunday(year, 3), 1) && summer < utc(year, 10, lastSunday(year, 10), 1))
        return summer;
    return utc(year, month, day, hour, minute, second).addingTimeInterval(-3600);
}

// Renders a date in UTC, whatever TZ says, so that failures are readable and a missing date
// compares as "none".
std::string text(std::optional<Date> date)
{
    if (!date)
        return "none";
    // Fractions of a second are dropped, so comparisons through this text are exact to the second
    // only.
    time_t seconds = static_cast<time_t>(std::floor(date->timeIntervalSince1970()));
    struct tm fields { };
    gmtime_r(&seconds, &fields);
    char buffer[32];
    strftime(buffer, sizeof(buffer), "%Y-%m-%d %H:%M:%SZ", &fields);
    return buffer;
}

// Keeps order and duplicates as given; any filtering is left to the schedule that receives the
// list.
RefPtr<Array> days(std::initializer_list<int32_t> values)
{
    auto list = Array::create();
    for (int32_t value : values)
        list->append(value);
    return list;
}

// Builds a schedule of the given kind. The list reaches weekly and monthly schedules and is
// ignored for the others. The frequency must be 0 to 4, since newSchedule answers null outside
// that range and the result is used unchecked.
RefPtr<KPSchedule> schedule(int32_t frequency, Date date, std::initializer_list<int32_t> list = {})
{
    auto made = KPSchedule::newSchedule(frequency);
    made->setDate(date);
    if (auto* weekly = dynamic_cast<KPScheduleWeekly*>(made.get()))
        weekly->setWeekDays(days(list));
    if (auto* monthly = dynamic_cast<KPScheduleMonthly*>(made.get()))
        monthly->setDays(days(list));
    return made;
}

class Schedule : public testing::Test {
protected:
    // The test framework builds a new fixture for each test, so every test starts in Berlin time
    // even though one of them switches the zone.
    ScopedEnvironment m_zone { "TZ", "Europe/Berlin" };
};

} // namespace

// The quoted name is the key under which the count is found, so it has to stay the same even if
// the method is renamed.
ORVEX_DEFINE_CLASS(ScheduleTestAction, b.property<&ScheduleTestAction::scheduledTimesCount>("scheduledTimesCount"))

TEST_F(Schedule, NextDates)
{
    using S = KPSchedule;
    struct Case {
        // Printed when a row fails, since the dates alone would not tell which rule broke.
        const char* what;
        int32_t frequency;
        // Daily, weekly and monthly schedules take only the time of day from this date; yearly
        // ones take the month and day as well. The time is a wall time, so 09:00 stays 09:00
        // across a clock change.
        Date date;
        // Week days count from 1 for Sunday, so { 2, 4 } means Monday and Wednesday. Days of the
        // month past its end fall back to the last day: 31 gives 30 April, and 29 and 30 both give
        // 28 February 2023. The yearly 29 February behaves differently and moves to 1 March in a
        // common year. The order within the list does not matter.
        std::initializer_list<int32_t> list;
        // The answer must lie strictly after this moment: a daily schedule asked exactly at 07:30
        // answers 07:30 on the next day.
        Date reference;
        // No value means no further run, as for a one-time schedule that is due or a list without
        // days. For the hour skipped on 31 March, 02:30 is expected at 01:30 UTC, which is 03:30
        // summer time. For the repeated hour on 27 October the run is at 00:30 UTC, and asking at
        // that instant leads to 28 October, not to the second 02:30.
        std::optional<Date> expected;
    } cases[] = {
        { "once, before", S::Once, berlin(2024, 5, 11, 9), {}, berlin(2024, 5, 10, 9), berlin(2024, 5, 11, 9) },
        { "once, at its time", S::Once, berlin(2024, 5, 11, 9), {}, berlin(2024, 5, 11, 9), std::nullopt },

        { "daily, at the time", S::Daily, berlin(2024, 1, 3, 7, 30), {}, berlin(2024, 5, 10, 7, 30),
            berlin(2024, 5, 11, 7, 30) },
        { "daily, a minute before", S::Daily, berlin(2024, 1, 3, 7, 30), {}, berlin(2024, 5, 10, 7, 29),
            berlin(2024, 5, 10, 7, 30) },
        { "daily, month end", S::Daily, berlin(2024, 1, 3, 7, 30), {}, berlin(2024, 1, 31, 8),
            berlin(2024, 2, 1, 7, 30) },
        { "daily, leap day", S::Daily, berlin(2024, 1, 3, 7, 30), {}, berlin(2024, 2, 28, 8),
            berlin(2024, 2, 29, 7, 30) },
        { "daily, year end", S::Daily, berlin(2024, 1, 3, 7, 30), {}, berlin(2024, 12, 31, 23),
            berlin(2025, 1, 1, 7, 30) },
        { "daily, into summer time", S::Daily, berlin(2024, 1, 3, 9), {}, berlin(2024, 3, 30, 10),
            berlin(2024, 3, 31, 9) },
        { "daily, skipped hour", S::Daily, berlin(2024, 1, 3, 2, 30), {}, berlin(2024, 3, 30, 3),
            utc(2024, 3, 31, 1, 30) },
        { "daily, after the skipped hour", S::Daily, berlin(2024, 1, 3, 2, 30), {}, utc(2024, 3, 31, 1, 30),
            berlin(2024, 4, 1, 2, 30) },
        { "daily, repeated hour", S::Daily, berlin(2024, 1, 3, 2, 30), {}, berlin(2024, 10, 26, 12),
            utc(2024, 10, 27, 0, 30) },
        { "daily, not twice in the repeated hour", S::Daily, berlin(2024, 1, 3, 2, 30), {}, utc(2024, 10, 27, 0, 30),
            utc(2024, 10, 28, 1, 30) },

        // 13 May 2024 is a Monday.
        { "weekly, Monday after its time", S::Weekly, berlin(2024, 1, 1, 9), { 2, 4 }, berlin(2024, 5, 13, 10),
            berlin(2024, 5, 15, 9) },
        { "weekly, Wednesday after its time", S::Weekly, berlin(2024, 1, 1, 9), { 2, 4 }, berlin(2024, 5, 15, 10),
            berlin(2024, 5, 20, 9) },
        { "weekly, Monday before its time", S::Weekly, berlin(2024, 1, 1, 9), { 4, 2 }, berlin(2024, 5, 13, 8),
            berlin(2024, 5, 13, 9) },
        { "weekly, the same day next week", S::Weekly, berlin(2024, 1, 1, 9), { 3 }, berlin(2024, 5, 14, 9),
            berlin(2024, 5, 21, 9) },
        { "weekly, across a month end", S::Weekly, berlin(2024, 1, 1, 9), { 5 }, berlin(2024, 5, 31, 9),
            berlin(2024, 6, 6, 9) },
        { "weekly, across the clock change", S::Weekly, berlin(2024, 1, 1, 9), { 1 }, berlin(2024, 3, 28, 12),
            berlin(2024, 3, 31, 9) },
        { "weekly, no days", S::Weekly, berlin(2024, 1, 1, 9), {}, berlin(2024, 5, 13, 8), std::nullopt },

        { "monthly 31 in April", S::Monthly, berlin(2024, 1, 1, 9), { 31 }, berlin(2024, 4, 10, 12),
            berlin(2024, 4, 30, 9) },
        { "monthly 31 in a leap February", S::Monthly, berlin(2024, 1, 1, 9), { 31 }, berlin(2024, 2, 10, 12),
            berlin(2024, 2, 29, 9) },
        { "monthly 31 in February", S::Monthly, berlin(2023, 1, 1, 9), { 31 }, berlin(2023, 2, 10, 12),
            berlin(2023, 2, 28, 9) },
        { "monthly 31 in May", S::Monthly, berlin(2024, 1, 1, 9), { 31 }, berlin(2024, 5, 10, 12),
            berlin(2024, 5, 31, 9) },
        { "monthly 31 after April's last day", S::Monthly, berlin(2024, 1, 1, 9), { 31 }, berlin(2024, 4, 30, 10),
            berlin(2024, 5, 31, 9) },
        { "monthly 29 and 30 in February", S::Monthly, berlin(2023, 1, 1, 9), { 30, 29 }, berlin(2023, 2, 1, 12),
            berlin(2023, 2, 28, 9) },
        { "monthly 5 before 15", S::Monthly, berlin(2024, 1, 1, 9), { 15, 5 }, berlin(2024, 5, 1, 12),
            berlin(2024, 5, 5, 9) },
        { "monthly, on the day before its time", S::Monthly, berlin(2024, 1, 1, 9), { 15, 5 }, berlin(2024, 5, 15, 8),
            berlin(2024, 5, 15, 9) },
        { "monthly, on the day after its time", S::Monthly, berlin(2024, 1, 1, 9), { 15, 5 }, berlin(2024, 5, 15, 10),
            berlin(2024, 6, 5, 9) },
        { "monthly, into the next year", S::Monthly, berlin(2024, 1, 1, 9), { 5 }, berlin(2024, 12, 20, 9),
            berlin(2025, 1, 5, 9) },
        { "monthly, no days", S::Monthly, berlin(2024, 1, 1, 9), {}, berlin(2024, 5, 1, 12), std::nullopt },

        { "yearly, asked in January", S::Yearly, berlin(2024, 3, 14, 9), {}, berlin(2025, 1, 10, 12),
            berlin(2025, 3, 14, 9) },
        { "yearly, asked in June", S::Yearly, berlin(2024, 3, 14, 9), {}, berlin(2025, 6, 1, 12),
            berlin(2026, 3, 14, 9) },
        { "yearly 29 February in a common year", S::Yearly, berlin(2024, 2, 29, 9), {}, berlin(2025, 1, 1, 12),
            berlin(2025, 3, 1, 9) },
        { "yearly 29 February in a leap year", S::Yearly, berlin(2024, 2, 29, 9), {}, berlin(2027, 12, 31, 12),
            berlin(2028, 2, 29, 9) },
    };
    // No action is passed, so the run count plays no part in these rows.
    for (const auto& c : cases) {
        auto made = schedule(c.frequency, c.date, c.list);
        EXPECT_EQ(text(made->nextDate(c.reference, nullptr)), text(c.expected)) << c.what;
    }
}

TEST_F(Schedule, EndConditionsAndDisabledSchedules)
{
    OrvexTest::LogCapture log; // the weekly kind leaves out the days beyond 7
    // A Monday, one hour past the schedules' 09:00, so the run of that day is already over.
    Date reference = berlin(2024, 5, 13, 10);
    // Relies on the kinds being numbered without gaps from Daily to Yearly. The one-time kind is
    // left out and checked after the loop.
    for (int32_t frequency = KPSchedule::Daily; frequency <= KPSchedule::Yearly; ++frequency) {
        SCOPED_TRACE(KPSchedule::frequencyName(frequency).utf8());
        // One list serves both kinds that need one. Daily, weekly and monthly schedules then all
        // answer 14 May 2024 at 09:00, and the yearly one 14 March 2025.
        auto made = schedule(frequency, berlin(2024, 3, 14, 9), { 1, 2, 3, 4, 5, 6, 7, 14, 31 });
        auto next = made->nextDate(reference, nullptr);
        // Fatal, because the end date below is derived from this value.
        ASSERT_TRUE(next);
        // The limit counts completed runs: after two of three the next date still stands, after
        // three there is none.
        made->setEndAfterNTimes(3);
        auto ranTwice = make<ScheduleTestAction>(2);
        auto ranThrice = make<ScheduleTestAction>(3);
        EXPECT_EQ(text(made->nextDate(reference, ranTwice.get())), text(next));
        EXPECT_EQ(text(made->nextDate(reference, ranThrice.get())), "none");
        // No action counts as no run.
        EXPECT_EQ(text(made->nextDate(reference, nullptr)), text(next));
        // Zero lifts the limit, so the checks below depend on the end date alone.
        made->setEndAfterNTimes(0);

        // The end date is exclusive: a run exactly at it is dropped, while an end one second later
        // lets it through.
        made->setEndAfterDate(*next);
        EXPECT_EQ(text(made->nextDate(reference, nullptr)), "none");
        made->setEndAfterDate(next->addingTimeInterval(1));
        EXPECT_EQ(text(made->nextDate(reference, nullptr)), text(next));
        // The end date still allows the run at this point, so "none" can only come from the
        // disabled flag.
        made->setEnabled(false);
        EXPECT_EQ(text(made->nextDate(reference, nullptr)), "none");
    }
    // The one-time schedule does not consult the end conditions.
    auto once = schedule(KPSchedule::Once, berlin(2024, 6, 1, 9));
    once->setEndAfterDate(berlin(2024, 1, 1, 0));
    EXPECT_EQ(text(once->nextDate(reference, nullptr)), text(berlin(2024, 6, 1, 9)));
    // Without a date there is nothing to run.
    EXPECT_EQ(text(KPSchedule::newSchedule(KPSchedule::Daily)->nextDate(reference, nullptr)), "none");
}

TEST_F(Schedule, TimeZoneIsReadAtEveryCall)
{
    // 09:00 in Berlin winter time is 03:00 in New York; on 20 March New York is on summer time already.
    auto daily = schedule(KPSchedule::Daily, utc(2024, 1, 10, 8));
    // Noon UTC is past the daily run in both zones, so each answer falls on 21 March.
    Date reference = utc(2024, 3, 20, 12);
    EXPECT_EQ(text(daily->nextDate(reference, nullptr)), text(utc(2024, 3, 21, 8)));
    EXPECT_EQ(KPSchedule::getComponents(reference)->timeZone, "Europe/Berlin");
    // The leading colon is a valid way to write TZ, but it must not show up in the reported zone
    // name.
    m_zone.set("TZ", ":America/New_York");
    // The stored instant is 03:00 in New York winter time. On 21 March 03:00 there is summer time
    // and therefore 07:00 UTC.
    EXPECT_EQ(text(daily->nextDate(reference, nullptr)), text(utc(2024, 3, 21, 7)));
    auto components = KPSchedule::getComponents(reference);
    ASSERT_TRUE(components);
    EXPECT_EQ(components->timeZone, "America/New_York");
    // 12:00 UTC is 08:00 in New York summer time, and 20 March 2024 is a Wednesday, day 4 when
    // Sunday is 1.
    EXPECT_EQ(components->hour, 8);
    EXPECT_EQ(components->weekday, 4);
    // Switching back shows that the New York zone was not kept from the calls before.
    m_zone.set("TZ", "Europe/Berlin");
    EXPECT_EQ(text(daily->nextDate(reference, nullptr)), text(utc(2024, 3, 21, 8)));
}

TEST_F(Schedule, StoredRecordsRoundTrip)
{
    auto weekly = make<KPScheduleWeekly>();
    // Seconds are cleared when the date is set.
    weekly->setDate(utc(2024, 5, 13, 7, 0, 42));
    EXPECT_EQ(text(weekly->date()), text(utc(2024, 5, 13, 7)));
    weekly->addWeekDay(2);
    weekly->addWeekDay(4);
    // The repeated 2 and the out-of-range 8 leave no trace; the stored list below is [2,4].
    weekly->addWeekDay(2);
    weekly->addWeekDay(8);
    weekly->setEndAfterNTimes(3);
    // Unlike the start date, the end date keeps its fraction, as the .500000 in the stored text
    // shows.
    weekly->setEndAfterDate(Date(740000000.5));

    KPJSONSerializer serializer;
    String json = serializer.serializeToString(weekly, false);
    // The whole text is compared, so the order of the keys and the six decimals count too. Dates
    // are seconds since the start of 2001 in UTC: 737276400 is 13 May 2024, 07:00.
    EXPECT_EQ(json,
        String(R"json({"$class$":"KPScheduleWeekly","date":"NSDate(737276400.000000)","enabled":true,)json"
               R"json("endAfterDate":"NSDate(740000000.500000)","endAfterNTimes":3,"weekDays":[2,4]})json"));
    auto loaded = serializer.deSerializeFromString(json).asRef<KPScheduleWeekly>();
    ASSERT_TRUE(loaded);
    EXPECT_TRUE(loaded->isEqual(*weekly));
    EXPECT_EQ(loaded->hash(), weekly->hash());
    // Writing the loaded schedule again must give the same text, which would reveal a field lost
    // on the way in.
    EXPECT_EQ(serializer.serializeToString(loaded, false), json);

    auto once = make<KPSchedule>();
    // Unset dates are left out of the record, while a limit of zero is written.
    EXPECT_EQ(serializer.serializeToString(once, false),
        String(R"json({"$class$":"KPSchedule","enabled":true,"endAfterNTimes":0})json"));
    // The stored date carries 42 seconds, which must be cleared on loading just as they are by a
    // direct call to setDate.
    auto monthly
        = serializer
              .deSerializeFromString(
                  R"json({"$class$":"KPScheduleMonthly","date":"NSDate(737276442.000000)","enabled":false,"days":[31,1]})json")
              .asRef<KPScheduleMonthly>();
    ASSERT_TRUE(monthly);
    EXPECT_EQ(text(monthly->date()), text(utc(2024, 5, 13, 7)));
    EXPECT_FALSE(monthly->enabled());
    EXPECT_EQ(monthly->days()->count(), 2u);
}

TEST_F(Schedule, OutOfRangeStoredDaysAreIgnored)
{
    OrvexTest::LogCapture log;
    KPJSONSerializer serializer;
    auto weekly
        = serializer
              .deSerializeFromString(
                  R"json({"$class$":"KPScheduleWeekly","date":"NSDate(725875200.0)","weekDays":[0,2,9,-3,"4",4.5,2147483647]})json")
              .asRef<KPScheduleWeekly>();
    ASSERT_TRUE(weekly);
    // Only 2 survives: 0, 9, -3 and 2147483647 lie outside 1 to 7, "4" is text and 4.5 is not a
    // whole number. The count is fatal because the next line reads the first entry.
    ASSERT_EQ(weekly->weekDays()->count(), 1u);
    EXPECT_EQ(weekly->weekDays()->at(0), Value(2));
    EXPECT_TRUE(log.contains("Ignored 9 in the week days of a schedule"));
    // The stored date is 2 January 2024, 09:00 in Berlin. With Monday as the one remaining day and
    // 09:00 already past, the next run is a week later.
    EXPECT_EQ(text(weekly->nextDate(berlin(2024, 5, 13, 10), nullptr)), text(berlin(2024, 5, 20, 9)));

    // The last two values do not fit into 32 bits, so they must be rejected before any narrowing
    // could turn them into a plausible day.
    auto monthly
        = serializer
              .deSerializeFromString(
                  R"json({"$class$":"KPScheduleMonthly","date":"NSDate(725875200.0)","days":[0,32,-1,1e300,99999999999]})json")
              .asRef<KPScheduleMonthly>();
    ASSERT_TRUE(monthly);
    // Here the list itself exists but is empty, which means no run and not a run every day.
    EXPECT_EQ(monthly->days()->count(), 0u);
    EXPECT_EQ(text(monthly->nextDate(berlin(2024, 5, 13, 10), nullptr)), "none");
    EXPECT_TRUE(log.contains("Ignored 32 in the days of a schedule"));

    // Entries put into the editable list directly are skipped just the same.
    monthly->days()->append(int32_t(40));
    // days() hands out the live list, so these entries bypass the check made on loading and
    // nextDate has to test them itself: 40 is passed over and 20 gives 20 May.
    monthly->days()->append(int32_t(20));
    EXPECT_EQ(text(monthly->nextDate(berlin(2024, 5, 13, 10), nullptr)), text(berlin(2024, 5, 20, 9)));
    // With nothing but an invalid day left, the search has to end without a date.
    weekly->weekDays()->removeAll();
    weekly->weekDays()->append(int32_t(0));
    EXPECT_EQ(text(weekly->nextDate(berlin(2024, 5, 13, 10), nullptr)), "none");
}

TEST_F(Schedule, EqualityClonesAndKinds)
{
    // The first two schedules run on the same days but list them in a different order, and that
    // alone makes them unequal. The third repeats the first exactly.
    auto a = schedule(KPSchedule::Weekly, berlin(2024, 1, 1, 9), { 2, 4 });
    auto b = schedule(KPSchedule::Weekly, berlin(2024, 1, 1, 9), { 4, 2 });
    auto c = schedule(KPSchedule::Weekly, berlin(2024, 1, 1, 9), { 2, 4 });
    EXPECT_FALSE(a->isEqual(*b));
    EXPECT_TRUE(a->isEqual(*c));
    // Equal schedules must share a hash; nothing is asked about the hashes of unequal ones.
    EXPECT_EQ(a->hash(), c->hash());
    // Same fields, another kind.
    EXPECT_FALSE(schedule(KPSchedule::Daily, berlin(2024, 1, 1, 9))
                     ->isEqual(*schedule(KPSchedule::Yearly, berlin(2024, 1, 1, 9))));
    // A weekly schedule without a list equals one with an empty list.
    auto bare = make<KPScheduleWeekly>();
    auto empty = make<KPScheduleWeekly>();
    empty->setWeekDays(Array::create());
    EXPECT_TRUE(bare->isEqual(*empty));

    auto copy = a->clone();
    // The cast also shows that cloning through the base type keeps the weekly kind.
    auto* weekly = dynamic_cast<KPScheduleWeekly*>(copy.get());
    ASSERT_TRUE(weekly);
    EXPECT_TRUE(weekly->isEqualToWeekly(*static_cast<KPScheduleWeekly*>(a.get())));
    // The copy must own its list: taking a day out of it leaves both days in the original.
    weekly->removeWeekDay(4);
    EXPECT_EQ(static_cast<KPScheduleWeekly*>(a.get())->weekDays()->count(), 2u);
    EXPECT_FALSE(weekly->isEqual(*a));

    // Runs one step past each end of the valid range 0 to 4, where both the factory and the name
    // lookup must answer null.
    for (int32_t frequency = -1; frequency <= 5; ++frequency) {
        auto made = KPSchedule::newSchedule(frequency);
        if (frequency < 0 || frequency > 4) {
            EXPECT_FALSE(made);
            EXPECT_TRUE(KPSchedule::frequencyName(frequency).isNull());
            continue;
        }
        ASSERT_TRUE(made);
        EXPECT_EQ(made->frequency(), frequency);
        EXPECT_TRUE(made->enabled());
        // The class names stand in the order of the frequency numbers, so the frequency serves as
        // the index.
        EXPECT_EQ(made->className(),
            String(std::initializer_list<const char*> {
                "KPSchedule", "KPScheduleDaily", "KPScheduleWeekly", "KPScheduleMonthly", "KPScheduleYearly" }
                       .begin()[frequency]));
    }
    EXPECT_EQ(KPSchedule::frequencyName(3), "Monthly");
}

TEST_F(Schedule, Texts)
{
    // Fixes the current time at noon on 10 May 2024 in Berlin, on which every "Today" and
    // "Tomorrow" below depends.
    VirtualClock clock(berlin(2024, 5, 10, 12));
    EXPECT_EQ(KPSchedule::formatNextDate(std::nullopt), "Finished");
    EXPECT_TRUE(KPSchedule::formatNextDate(berlin(2024, 5, 10, 23, 59)).startsWith("Today, "));
    // The calendar day decides, not the distance in hours: midnight is only twelve hours away and
    // already counts as tomorrow.
    EXPECT_TRUE(KPSchedule::formatNextDate(berlin(2024, 5, 11, 0, 0)).startsWith("Tomorrow, "));
    String later = KPSchedule::formatNextDate(berlin(2024, 5, 12, 9));
    EXPECT_FALSE(later.startsWith("Today") || later.startsWith("Tomorrow"));
    EXPECT_FALSE(later.isEmpty());

    auto once = schedule(KPSchedule::Once, berlin(2024, 5, 11, 9));
    // A one-time schedule ends with its single run, so its own date is described. Without a
    // reference the current time is used.
    EXPECT_TRUE(once->endAsString(std::nullopt, nullptr).startsWith("Tomorrow, "));
    // Seen from 1 June the run on 11 May is over.
    EXPECT_EQ(once->endAsString(berlin(2024, 6, 1, 0), nullptr), "Finished");

    auto daily = schedule(KPSchedule::Daily, berlin(2024, 5, 1, 9));
    EXPECT_EQ(daily->endAsString(std::nullopt, nullptr), "Never");
    daily->setEndAfterNTimes(3);
    EXPECT_EQ(daily->endAsString(std::nullopt, nullptr), "after 3 times");
    // With both conditions set, the date comes first and the count follows after " | ".
    daily->setEndAfterDate(berlin(2024, 5, 11, 18));
    String both = daily->endAsString(std::nullopt, nullptr);
    EXPECT_TRUE(both.startsWith("Tomorrow, ")) << both.utf8();
    EXPECT_TRUE(both.endsWith(" | after 3 times")) << both.utf8();
    daily->setEndAfterNTimes(0);
    // With the count lifted, the text is that of the end date alone, without a separator.
    EXPECT_EQ(daily->endAsString(std::nullopt, nullptr), KPSchedule::formatNextDate(berlin(2024, 5, 11, 18)));
    // The next run is 11 May at 09:00, still before the end at 18:00 that day.
    EXPECT_TRUE(daily->nextDateAsString(std::nullopt, nullptr).startsWith("Tomorrow, "));

    // Capturing starts only here, so lines logged by earlier calls are not counted.
    OrvexTest::LogCapture log;
    // Three is passed, but the end date still in force leaves a single run, on 11 May at 09:00,
    // and one line is expected.
    daily->printPropagation(std::nullopt, 3, nullptr);
    EXPECT_EQ(log.lines().size(), 1u);
}
