#include "DateTestSupport.h"
#include "runtime/Exception.h"
#include "runtime/Value.h"
#include "support/TestSupport.h"
#include "utilities/KPDate.h"
#include "utilities/NSDateExtended.h"
#include "utilities/NSTimeZoneExtended.h"
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace Orvex;
using namespace DateTestSupport;
namespace D = NSDateExtended;

namespace {

// Friday 5 March 2021, 09:04:03 in Berlin (UTC+1).
const Date fifthOfMarch = utc(2021, 3, 5, 8, 4, 3);

struct Fields {
    int32_t year, month, day, hour, minute, second;
};

Fields fields(Date date)
{
    DateComponents c = D::calendarComponents(date);
    return { c.year, c.month, c.day, c.hour, c.minute, c.second };
}

bool operator==(const Fields& a, const Fields& b)
{
    return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour && a.minute == b.minute
        && a.second == b.second;
}

std::ostream& operator<<(std::ostream& out, const Fields& f)
{
    return out << f.year << "-" << f.month << "-" << f.day << " " << f.hour << ":" << f.minute << ":" << f.second;
}

} // namespace

TEST(DateUtilities, FormatLanguageInFixedZoneAndLocale)
{
    auto environment = berlinInEnglish();
    // ICU 72 (CLDR 42) puts a narrow no-break space before "AM".
    struct Case {
        const char* format;
        const char16_t* expected;
    } cases[] = {
        { "%s", u"3/5/21" },
        { "%s,s", u"3/5/21, 9:04\u202fAM" },
        { "%S,S", u"3/5/21, 9:04\u202fAM" },
        { "%n,s", u"9:04\u202fAM" },
        { "%f,n", u"Friday, March 5, 2021" },
        { "%m", u"Mar 5, 2021" },
        { "%l,l", u"March 5, 2021 at 9:04:03\u202fAM GMT+1" },
        { "%s,s,l", u"3/5/21, 9:04\u202fAM" },
        { "%%yyyy", u"2021" },
        { "%%yyyy-MM-dd HH:mm:ss", u"2021-03-05 09:04:03" },
        { "%%EEEE 'at' h:mm a", u"Friday at 9:04 AM" },
        { "%%", u"" },
        { "yyyy", u"" },
        { "%x", u"" },
        { "%short", u"" },
        { "%n", u"" },
        { "%n,n", u"" },
        { "%", u"" },
        { "", u"" },
        { "s,s", u"" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(D::descriptionWithFormat(fifthOfMarch, c.format), String(c.expected)) << c.format;
    EXPECT_EQ(D::descriptionWithFormat(fifthOfMarch, String()), String::empty());
    EXPECT_EQ(D::localizedDescription(fifthOfMarch), String(u"3/5/21, 9:04\u202fAM"));
}

TEST(DateUtilities, FormatLanguageTakesTheGivenZoneAndTheFirstPreferredLanguage)
{
    auto environment = berlinInEnglish();
    EXPECT_EQ(D::descriptionWithFormat(fifthOfMarch, "%%HH:mm zzzz", TimeZone::named("America/New_York")),
        "03:04 Eastern Standard Time");
    EXPECT_EQ(D::descriptionWithFormat(fifthOfMarch, "%%HH:mm", TimeZone::withSecondsFromGMT(19800)), "13:34");

    ScopedEnvironment german({ { "LC_ALL", "de_DE.UTF-8" }, { "LANG", "de_DE.UTF-8" } });
    EXPECT_EQ(D::descriptionWithFormat(fifthOfMarch, "%s,s"), "05.03.21, 09:04");
    EXPECT_EQ(D::descriptionWithFormat(fifthOfMarch, "%f"), String(u"Freitag, 5. M\u00e4rz 2021"));

    // The first of the preferred languages wins over the locale of the formats.
    ScopedEnvironment french({ { "LANGUAGE", "fr_FR:en" } });
    EXPECT_EQ(D::descriptionWithFormat(fifthOfMarch, "%f"), "vendredi 5 mars 2021");
}

TEST(DateUtilities, ZoneChangesAreSeenAtTheNextCall)
{
    auto environment = berlinInEnglish();
    EXPECT_EQ(D::hour(fifthOfMarch), 9);
    EXPECT_EQ(D::descriptionWithFormat(fifthOfMarch, "%%HH:mm"), "09:04");
    {
        ScopedEnvironment kolkata({ { "TZ", "Asia/Kolkata" } });
        EXPECT_EQ(D::hour(fifthOfMarch), 13);
        EXPECT_EQ(D::minute(fifthOfMarch), 34);
        EXPECT_EQ(D::descriptionWithFormat(fifthOfMarch, "%%HH:mm"), "13:34");
        EXPECT_EQ(D::timeZone(fifthOfMarch)->name(), "Asia/Kolkata");
    }
    {
        // The forms of $TZ that the C library accepts: a path into the zone database and a POSIX rule.
        ScopedEnvironment path({ { "TZ", ":/usr/share/zoneinfo/America/New_York" } });
        EXPECT_EQ(D::hour(fifthOfMarch), 3);
        ScopedEnvironment rule({ { "TZ", "EST+5EDT,M3.2.0/2,M11.1.0" } });
        EXPECT_EQ(D::hour(fifthOfMarch), 3);
        EXPECT_EQ(D::hour(utc(2021, 3, 14, 6, 59)), 1);
        EXPECT_EQ(D::hour(utc(2021, 3, 14, 7)), 3);
        EXPECT_EQ(D::hour(utc(2021, 11, 7, 5, 59)), 1);
        EXPECT_EQ(D::hour(utc(2021, 11, 7, 6)), 1);
        EXPECT_EQ(D::hour(utc(2021, 11, 7, 7)), 2);
        ScopedEnvironment southern({ { "TZ", "<+1030>-10:30<+11>-11,M10.1.0,M4.1.0" } });
        EXPECT_EQ(D::minute(utc(2021, 7, 1, 0, 0)), 30);
        EXPECT_EQ(D::hour(utc(2021, 1, 1, 0, 0)), 11);
        ScopedEnvironment julian({ { "TZ", "AAA-2BBB,J60/1,J300" } });
        EXPECT_EQ(D::hour(utc(2024, 2, 29, 12)), 14);
        EXPECT_EQ(D::hour(utc(2024, 3, 1, 12)), 15);
        ScopedEnvironment junk({ { "TZ", "not a zone" } });
        EXPECT_GE(D::hour(fifthOfMarch), 0);
        ScopedEnvironment empty({ { "TZ", "" } });
        EXPECT_EQ(D::hour(fifthOfMarch), 8);
    }
    EXPECT_EQ(D::hour(fifthOfMarch), 9);
}

TEST(DateUtilities, CalendarComponents)
{
    auto environment = berlinInEnglish();
    DateComponents c = D::calendarComponents(fifthOfMarch);
    EXPECT_EQ(Fields({ c.year, c.month, c.day, c.hour, c.minute, c.second }), Fields({ 2021, 3, 5, 9, 4, 3 }));
    EXPECT_EQ(c.weekday, 6); // Friday
    EXPECT_EQ(c.weekdayOrdinal, 1);
    EXPECT_EQ(c.timeZone->name(), "Europe/Berlin");

    struct Case {
        Date date;
        int32_t weekday, weekdayOrdinal, weekOfMonth;
    } cases[] = {
        { utc(2021, 3, 7, 12), 1, 1, 2 }, // Sunday the 7th: a new week starts on Sunday in en_US
        { utc(2021, 3, 8, 12), 2, 2, 2 },
        { utc(2021, 3, 14, 12), 1, 2, 3 },
        { utc(2021, 3, 31, 12), 4, 5, 5 },
        { utc(2021, 5, 1, 12), 7, 1, 1 },
    };
    for (const auto& k : cases) {
        EXPECT_EQ(D::weekday(k.date), k.weekday);
        EXPECT_EQ(D::weekdayOrdinal(k.date), k.weekdayOrdinal);
        EXPECT_EQ(D::weekOfMonth(k.date), k.weekOfMonth);
    }
    EXPECT_EQ(D::timeStampString(fifthOfMarch), "3_5_2021_9_4_3");

    DateComponents allDay = D::allDayDateComponents(fifthOfMarch);
    EXPECT_EQ(Fields({ allDay.year, allDay.month, allDay.day, allDay.hour, allDay.minute, allDay.second }),
        Fields({ 2021, 3, 5, DateComponents::undefined, DateComponents::undefined, DateComponents::undefined }));
    ASSERT_TRUE(allDay.calendar);
    EXPECT_EQ(allDay.calendar->timeZone()->name(), "Europe/Berlin");
}

TEST(DateUtilities, MonthEnds)
{
    auto environment = berlinInEnglish();
    // Local 10:30 in winter is 09:30 UTC, in summer 08:30 UTC.
    struct Case {
        Date start;
        int32_t months;
        Fields expected;
    } cases[] = {
        { utc(2021, 1, 31, 9, 30), 1, { 2021, 2, 28, 10, 30, 0 } },
        { utc(2024, 1, 31, 9, 30), 1, { 2024, 2, 29, 10, 30, 0 } },
        { utc(2021, 3, 31, 8, 30), -1, { 2021, 2, 28, 10, 30, 0 } },
        { utc(2021, 8, 31, 8, 30), 1, { 2021, 9, 30, 10, 30, 0 } },
        { utc(2021, 12, 31, 9, 30), 2, { 2022, 2, 28, 10, 30, 0 } },
        { utc(2021, 1, 31, 9, 30), 13, { 2022, 2, 28, 10, 30, 0 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ(fields(D::incMonth(c.start, c.months)), c.expected) << c.months;
    EXPECT_EQ(fields(D::incYear(utc(2024, 2, 29, 9, 30), 1)), Fields({ 2025, 2, 28, 10, 30, 0 }));
    EXPECT_EQ(fields(D::incYear(utc(2024, 2, 29, 9, 30), 4)), Fields({ 2028, 2, 29, 10, 30, 0 }));
    EXPECT_EQ(fields(D::incOneDay(utc(2021, 2, 28, 22, 30))), Fields({ 2021, 3, 1, 23, 30, 0 }));

    struct Days {
        Date date;
        int32_t days;
    } days[] = {
        { utc(2024, 2, 10), 29 },
        { utc(2023, 2, 10), 28 },
        { utc(2000, 2, 10), 29 },
        { utc(1900, 2, 10), 28 },
        { utc(2021, 4, 10), 30 },
        { utc(2021, 12, 10), 31 },
        // 23:30 UTC on 30 April is already 1 May in Berlin.
        { utc(2021, 4, 30, 23, 30), 31 },
    };
    for (const auto& d : days)
        EXPECT_EQ(D::numberOfDaysInMonth(d.date), d.days);
}

TEST(DateUtilities, DaylightSavingDays)
{
    auto environment = berlinInEnglish();
    // Berlin moves to summer time on 28 March 2021 at 02:00 and back on 31 October 2021 at 03:00.
    Date beforeSpring = utc(2021, 3, 27, 9); // 10:00 local
    Date afterSpring = D::incDay(beforeSpring, 1);
    EXPECT_EQ(fields(afterSpring), Fields({ 2021, 3, 28, 10, 0, 0 }));
    EXPECT_EQ(afterSpring.timeIntervalSince(beforeSpring), 23 * 3600);
    Date beforeAutumn = utc(2021, 10, 30, 8); // 10:00 local
    EXPECT_EQ(D::incDay(beforeAutumn, 1).timeIntervalSince(beforeAutumn), 25 * 3600);
    EXPECT_EQ(fields(D::incDay(D::incDay(beforeAutumn, 1), -1)), Fields({ 2021, 10, 30, 10, 0, 0 }));
    EXPECT_EQ(D::incHour(beforeSpring, 24).timeIntervalSince(beforeSpring), 24 * 3600);
    EXPECT_EQ(fields(D::incMinute(utc(2021, 3, 28, 0, 59), 1)), Fields({ 2021, 3, 28, 3, 0, 0 }));
    EXPECT_EQ(fields(D::incSecond(utc(2021, 3, 28, 0, 59, 59), 1)), Fields({ 2021, 3, 28, 3, 0, 0 }));

    // 02:30:45 happens twice on 31 October; clearing the seconds keeps each in its own hour.
    Date firstTime = utc(2021, 10, 31, 0, 30, 45.5);
    Date secondTime = utc(2021, 10, 31, 1, 30, 45.5);
    EXPECT_EQ(fields(firstTime), fields(secondTime));
    EXPECT_EQ(D::dateByClearingSecond(firstTime), utc(2021, 10, 31, 0, 30));
    EXPECT_EQ(D::dateByClearingSecond(secondTime), utc(2021, 10, 31, 1, 30));
    EXPECT_TRUE(D::sameDay(utc(2021, 10, 30, 22, 30), utc(2021, 10, 31, 22, 30)));
    EXPECT_FALSE(D::sameDay(utc(2021, 10, 30, 21, 59), utc(2021, 10, 30, 22, 0)));

    // The coming Saturday keeps the time of day across the change.
    EXPECT_EQ(fields(D::weekend(utc(2021, 3, 28, 8))), Fields({ 2021, 4, 3, 10, 0, 0 }));
    EXPECT_EQ(fields(D::weekend(utc(2021, 10, 25, 8))), Fields({ 2021, 10, 30, 10, 0, 0 }));
    EXPECT_EQ(fields(D::weekend(utc(2021, 10, 30, 8))), Fields({ 2021, 11, 6, 10, 0, 0 }));
}

TEST(DateUtilities, ClearingTheSecond)
{
    auto environment = berlinInEnglish();
    EXPECT_EQ(D::dateByClearingSecond(utc(2021, 3, 5, 9, 20, 59.75)), utc(2021, 3, 5, 9, 20));
    EXPECT_EQ(D::dateByClearingSecond(utc(2021, 3, 5, 9, 20)), utc(2021, 3, 5, 9, 20));
    // Before 1970 the fraction still goes.
    EXPECT_EQ(D::dateByClearingSecond(utc(1960, 3, 5, 9, 20, 1.25)), utc(1960, 3, 5, 9, 20));
}

TEST(DateUtilities, WeekendIsTheNextSaturday)
{
    auto environment = berlinInEnglish();
    // 24 to 30 May 2024 run from Friday to Thursday; 31 May is a Friday.
    struct Case {
        Date date;
        Fields expected;
    } cases[] = {
        { utc(2024, 5, 24, 8), { 2024, 5, 25, 10, 0, 0 } }, // Friday -> the next day
        { utc(2024, 5, 25, 8), { 2024, 6, 1, 10, 0, 0 } }, // Saturday -> a week later
        { utc(2024, 5, 26, 8), { 2024, 6, 1, 10, 0, 0 } }, // Sunday -> 6 days on
        { utc(2024, 5, 27, 8), { 2024, 6, 1, 10, 0, 0 } },
        { utc(2024, 5, 30, 8), { 2024, 6, 1, 10, 0, 0 } },
        { utc(2024, 5, 31, 8), { 2024, 6, 1, 10, 0, 0 } }, // rolls into June
        { utc(2024, 5, 31, 21, 59, 59.5), { 2024, 6, 1, 23, 59, 59 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ(fields(D::weekend(c.date)), c.expected);
    EXPECT_EQ(D::weekend(utc(2024, 5, 31, 8, 0, 0.5)), utc(2024, 6, 1, 8));
}

TEST(DateUtilities, IsWeekendCoversTheWeekendUnderWayOrComing)
{
    auto environment = berlinInEnglish();
    // For "now" on each day from Monday 20 to Sunday 26 May 2024, the days of 13 May to 9 June that count.
    struct Case {
        int nowDay;
        std::vector<int> weekendDays;
    } cases[] = {
        { 20, { 25, 26 } }, { 24, { 25, 26 } }, { 25, { 25, 26 } }, { 26, { 25, 26 } },
        { 27, { 32, 33 } }, // the next Monday looks at 1 and 2 June
    };
    for (const auto& c : cases) {
        FixedNow now(utc(2024, 5, c.nowDay, 10));
        for (int day = 13; day <= 40; ++day) {
            Date date = day <= 31 ? utc(2024, 5, day, 20) : utc(2024, 6, day - 31, 20);
            bool expected = std::find(c.weekendDays.begin(), c.weekendDays.end(), day) != c.weekendDays.end();
            EXPECT_EQ(D::isWeekend(date), expected) << "now " << c.nowDay << ", date " << day;
        }
    }
}

TEST(DateUtilities, TestsAgainstNow)
{
    auto environment = berlinInEnglish();
    {
        // Sunday 7 March 2021, 12:00.
        FixedNow now(utc(2021, 3, 7, 11));
        EXPECT_TRUE(D::isToday(utc(2021, 3, 6, 23))); // 00:00 local
        EXPECT_FALSE(D::isToday(utc(2021, 3, 6, 22, 59, 59)));
        EXPECT_TRUE(D::isYesterday(utc(2021, 3, 6, 22, 59, 59)));
        EXPECT_TRUE(D::isTomorrow(utc(2021, 3, 8, 22, 59)));
        EXPECT_FALSE(D::isTomorrow(utc(2021, 3, 8, 23)));
        // Single fields, month and year not compared.
        EXPECT_TRUE(D::isThisWeek(utc(2020, 11, 2, 12)));
        EXPECT_FALSE(D::isThisWeek(utc(2021, 3, 8, 12)));
        EXPECT_TRUE(D::isNextWeek(utc(2021, 3, 8, 12)));
        EXPECT_TRUE(D::isThisDay(utc(2019, 8, 7, 12)));
        EXPECT_TRUE(D::isNextDay(utc(2019, 8, 8, 12)));
        EXPECT_TRUE(D::isThisMonth(utc(2010, 3, 20, 12)));
        EXPECT_TRUE(D::isNextMonth(utc(2010, 4, 20, 12)));
        EXPECT_TRUE(D::isThisYear(utc(2021, 12, 31, 12)));
        EXPECT_FALSE(D::isThisYear(utc(2021, 12, 31, 23)));
        EXPECT_TRUE(D::isNextYear(utc(2021, 12, 31, 23)));
    }
    {
        FixedNow now(utc(2021, 12, 31, 12));
        EXPECT_TRUE(D::isNextMonth(utc(2022, 1, 1, 12)));
        EXPECT_TRUE(D::isNextDay(utc(2022, 1, 1, 12)));
        EXPECT_FALSE(D::isThisDay(utc(2021, 11, 30, 12)));
    }
    EXPECT_TRUE(D::earlierThanDate(utc(2021, 1, 1), utc(2021, 1, 1, 0, 0, 0.001)));
    EXPECT_FALSE(D::earlierThanDate(utc(2021, 1, 1), utc(2021, 1, 1)));
}

TEST(DateUtilities, StyleLetters)
{
    using Style = DateFormatter::Style;
    struct Case {
        const char* letter;
        Style style;
    } cases[] = {
        { "n", Style::None },
        { "s", Style::Short },
        { "S", Style::Short },
        { "m", Style::Medium },
        { "l", Style::Long },
        { "F", Style::Full },
        { "short", Style::None },
        { "", Style::None },
        { " s", Style::None },
        { "x", Style::None },
    };
    for (const auto& c : cases)
        EXPECT_EQ(D::formatterStyle(c.letter), c.style) << c.letter;
}

TEST(DateUtilities, GMTNameUsesTheReceiverAndItsMinutes)
{
    FixedNow now(utc(2021, 1, 15, 12));
    ScopedEnvironment environment({ { "TZ", "America/Los_Angeles" } });
    struct Case {
        RefPtr<TimeZone> zone;
        const char* expected;
    } cases[] = {
        { TimeZone::named("Europe/Berlin"), "GMT+1" },
        { TimeZone::named("America/New_York"), "GMT-5" },
        { TimeZone::named("UTC"), "GMT+0" },
        { TimeZone::named("Asia/Kolkata"), "GMT+5:30" },
        { TimeZone::named("Asia/Kathmandu"), "GMT+5:45" },
        { TimeZone::named("America/St_Johns"), "GMT-3:30" },
        { TimeZone::named("Pacific/Marquesas"), "GMT-9:30" },
        { TimeZone::withSecondsFromGMT(-1800), "GMT-0:30" },
        { TimeZone::withSecondsFromGMT(50400), "GMT+14" },
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(c.zone) << c.expected;
        EXPECT_EQ(NSTimeZoneExtended::gmtName(*c.zone), c.expected);
        EXPECT_EQ(Value(c.zone).valueForKey("gmtName"), Value(c.expected));
    }
    FixedNow summer(utc(2021, 7, 15, 12));
    EXPECT_EQ(NSTimeZoneExtended::gmtName(*TimeZone::named("Europe/Berlin")), "GMT+2");
}

TEST(DateUtilities, PropertiesReachedByName)
{
    auto environment = berlinInEnglish();
    FixedNow now(utc(2021, 3, 5, 12));
    Value date(fifthOfMarch);
    EXPECT_EQ(date.valueForKey("year"), Value(int32_t(2021)));
    EXPECT_EQ(date.valueForKey("weekday").objCType(), 'i');
    EXPECT_EQ(date.valueForKey("isToday"), Value(true));
    EXPECT_EQ(date.valueForKey("isTomorrow"), Value(false));
    EXPECT_EQ(date.valueForKey("incOneDay"), Value(utc(2021, 3, 6, 8, 4, 3)));
    EXPECT_EQ(date.valueForKey("timeStampString"), Value("3_5_2021_9_4_3"));
    EXPECT_EQ(date.valueForKey("localizedDescription"), Value(String(u"3/5/21, 9:04\u202fAM")));
    EXPECT_EQ(date.valueForKeyPath("incOneMonth.month"), Value(int32_t(4)));
    EXPECT_DOUBLE_EQ(date.valueForKey("timeIntervalSince1970").doubleValue(), fifthOfMarch.timeIntervalSince1970());
    EXPECT_THROW(date.setValueForKey(int32_t(2000), "year"), Exception);
    EXPECT_THROW(date.valueForKey("noSuchProperty"), Exception);
    const PropertyInfo* property = Classes::NSDate().findProperty("isNextMonth");
    ASSERT_TRUE(property);
    EXPECT_TRUE(property->isReadOnly());

    // A date object reaches the same properties.
    Value object(make<KPDate>(fifthOfMarch.timeIntervalSinceReferenceDate()));
    EXPECT_TRUE(object.isKindOf(Classes::NSDate()));
    EXPECT_EQ(object.valueForKey("day"), Value(int32_t(5)));
    EXPECT_EQ(object.valueForKey("incOneYear"), Value(utc(2022, 3, 5, 8, 4, 3)));
}

TEST(DateUtilities, UnusableDatesAndCountsGiveDefinedResults)
{
    auto environment = berlinInEnglish();
    const Date unusable[] = { Date(std::numeric_limits<double>::quiet_NaN()),
        Date(std::numeric_limits<double>::infinity()), Date(-1.0e300), Date(1.0e18) };
    for (Date date : unusable) {
        EXPECT_EQ(D::year(date), DateComponents::undefined);
        EXPECT_EQ(D::descriptionWithFormat(date, "%s,s"), String::empty());
        EXPECT_EQ(D::numberOfDaysInMonth(date), 0);
        Date moved = D::incDay(date, 1);
        EXPECT_TRUE(moved.timeIntervalSinceReferenceDate() == date.timeIntervalSinceReferenceDate()
            || std::isnan(date.timeIntervalSinceReferenceDate()));
        (void)D::weekend(date);
        (void)D::isWeekend(date);
        (void)D::dateByClearingSecond(date);
    }
    for (int32_t count : { std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::min() }) {
        for (auto step : { &D::incYear, &D::incMonth, &D::incDay, &D::incWeekOfMonth, &D::incSecond }) {
            Date moved = step(fifthOfMarch, count);
            EXPECT_TRUE(std::isfinite(moved.timeIntervalSinceReferenceDate()));
        }
    }
}
