/*
 * Answers each question with a calendar or formatter built for that one call, from the zone
 * currentZone finds and the default locale. Dates go in as milliseconds through udate and come
 * back through fromUDate. Nothing is kept between calls, so their order does not matter. On
 * failure the optional results are empty, the methods returning a date give back their input, and
 * shortText gives an empty string.
 */
#include "model/KPLocalCalendar.h"

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>
#include <unicode/calendar.h>
#include <unicode/datefmt.h>
#include <unicode/gregocal.h>
#include <unicode/simpletz.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

using namespace Orvex;

namespace KPLocalCalendar {

namespace {

// ICU keeps its default zone from the first use; the user's zone is read here instead, every time.
std::unique_ptr<icu::TimeZone> currentZone()
{
    const char* variable = std::getenv("TZ");
    if (!variable)
        return std::unique_ptr<icu::TimeZone>(icu::TimeZone::detectHostTimeZone());
    std::string_view rule(variable);
    if (!rule.empty() && rule.front() == ':')
        rule.remove_prefix(1);
    // A variable that is set but empty means UTC, unlike one that is not set, which means the
    // system's zone.
    if (rule.empty())
        return std::unique_ptr<icu::TimeZone>(icu::TimeZone::createTimeZone("UTC"));
    std::string identifier(rule);
    if (identifier.front() == '/') {
        // In "/usr/share/zoneinfo/Europe/Berlin" the folder is found at 11; skipping the 9
        // characters of "zoneinfo/" leaves "Europe/Berlin".
        size_t folder = identifier.find("zoneinfo/");
        if (folder != std::string::npos)
            identifier = identifier.substr(folder + 9);
    }
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(identifier)));
    // For a name it does not know ICU returns its unknown zone rather than null, hence the
    // comparison.
    if (zone && *zone != icu::TimeZone::getUnknown())
        return zone;
    // A POSIX rule ("CET-1CEST,M3.5.0,M10.5.0/3"): the C library's present offset.
    tzset();
    time_t now = time(nullptr);
    struct tm local { };
    localtime_r(&now, &local);
    // tm_gmtoff counts seconds and ICU wants milliseconds: one hour east is 3600, so 3600000. This
    // zone has no daylight saving rules, so the present offset applies to every date computed with
    // it.
    return std::make_unique<icu::SimpleTimeZone>(
        static_cast<int32_t>(local.tm_gmtoff * 1000), icu::UnicodeString::fromUTF8(identifier));
}

std::unique_ptr<icu::Calendar> makeCalendar(Kind kind)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Calendar> calendar;
    // The calendar takes ownership of the released zone. The Gregorian one is constructed directly
    // because createInstance chooses by locale and may give, for example, a Buddhist calendar.
    if (kind == Kind::Gregorian)
        calendar = std::make_unique<icu::GregorianCalendar>(currentZone().release(), icu::Locale::getDefault(), status);
    else
        calendar.reset(icu::Calendar::createInstance(currentZone().release(), icu::Locale::getDefault(), status));
    if (U_FAILURE(status) || !calendar)
        return nullptr;
    calendar->setLenient(true);
    calendar->setRepeatedWallTimeOption(UCAL_WALLTIME_FIRST);
    calendar->setSkippedWallTimeOption(UCAL_WALLTIME_LAST);
    return calendar;
}

// Dates far outside any calendar's range are refused rather than handed to ICU.
bool isUsable(Date date)
{
    // The limit is in seconds, about 317,000 years either side of the reference date.
    double interval = date.timeIntervalSinceReferenceDate();
    return std::isfinite(interval) && std::fabs(interval) < 1e13;
}

UDate udate(Date date)
{
    return date.timeIntervalSince1970() * 1000.0;
}

Date fromUDate(UDate value)
{
    return Date::fromUnixTime(value / 1000.0);
}

String toString(const icu::UnicodeString& text)
{
    // The length is passed along because ICU's buffer need not end in a null character.
    return String(std::u16string_view(reinterpret_cast<const char16_t*>(text.getBuffer()), text.length()));
}

} // namespace

std::optional<Fields> fields(Date date, Kind kind)
{
    auto calendar = makeCalendar(kind);
    if (!calendar || !isUsable(date))
        return std::nullopt;
    // ICU calls do nothing once the status holds an error, so one check after the last call covers
    // them all.
    UErrorCode status = U_ZERO_ERROR;
    calendar->setTime(udate(date), status);
    Fields result;
    result.year = calendar->get(UCAL_YEAR, status);
    // ICU counts months from 0, so January comes out as 1.
    result.month = calendar->get(UCAL_MONTH, status) + 1;
    result.day = calendar->get(UCAL_DATE, status);
    result.hour = calendar->get(UCAL_HOUR_OF_DAY, status);
    result.minute = calendar->get(UCAL_MINUTE, status);
    result.second = calendar->get(UCAL_SECOND, status);
    result.weekday = calendar->get(UCAL_DAY_OF_WEEK, status);
    if (U_FAILURE(status))
        return std::nullopt;
    return result;
}

std::optional<Date> date(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, Kind kind)
{
    auto calendar = makeCalendar(kind);
    if (!calendar)
        return std::nullopt;
    // Starting from now keeps the era of calendars whose years restart with each era.
    UErrorCode status = U_ZERO_ERROR;
    calendar->setTime(icu::Calendar::getNow(), status);
    // The fields are only resolved in getTime: 30 February 2024 becomes 1 March there.
    calendar->set(year, month - 1, day, hour, minute, 0);
    calendar->set(UCAL_MILLISECOND, 0);
    UDate result = calendar->getTime(status);
    if (U_FAILURE(status))
        return std::nullopt;
    return fromUDate(result);
}

std::optional<int32_t> daysInMonth(int32_t year, int32_t month, Kind kind)
{
    auto calendar = makeCalendar(kind);
    if (!calendar)
        return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    calendar->setTime(icu::Calendar::getNow(), status);
    // Day 1 replaces today's day, because a 31 left in place would run a shorter month over into
    // the next and give that month's length. Noon stays clear of clock changes around midnight.
    calendar->set(year, month - 1, 1, 12, 0, 0);
    int32_t days = calendar->getActualMaximum(UCAL_DATE, status);
    if (U_FAILURE(status))
        return std::nullopt;
    return days;
}

Date addingDays(Date date, int32_t days, Kind kind)
{
    auto calendar = makeCalendar(kind);
    if (!calendar || !isUsable(date))
        return date;
    UErrorCode status = U_ZERO_ERROR;
    calendar->setTime(udate(date), status);
    // Adding to the day field keeps the wall time across a clock change, where a day lasts 23 or
    // 25 hours.
    calendar->add(UCAL_DATE, days, status);
    UDate result = calendar->getTime(status);
    return U_FAILURE(status) ? date : fromUDate(result);
}

Date clearingSeconds(Date date)
{
    auto calendar = makeCalendar(Kind::Gregorian);
    if (!calendar || !isUsable(date))
        return date;
    UErrorCode status = U_ZERO_ERROR;
    calendar->setTime(udate(date), status);
    // Subtracting keeps the moment inside the same occurrence of a wall time that daylight saving repeats.
    double second = calendar->get(UCAL_SECOND, status);
    double millisecond = calendar->get(UCAL_MILLISECOND, status);
    if (U_FAILURE(status))
        return date;
    // floor also works before 1970: at -0.5 ms it gives -1, the fields read 59 s and 999 ms, and
    // the result is -60000, a whole minute in UTC.
    UDate start = std::floor(udate(date)) - second * 1000 - millisecond;
    return fromUDate(start);
}

bool isSameDay(Date a, Date b)
{
    auto first = fields(a);
    auto second = fields(b);
    // An unusable date is on the same day as nothing, not even itself.
    return first && second && first->year == second->year && first->month == second->month && first->day == second->day;
}

String timeZoneName()
{
    icu::UnicodeString identifier;
    currentZone()->getID(identifier);
    return toString(identifier);
}

String shortText(Date date, bool withDate)
{
    if (!isUsable(date))
        return String::empty();
    std::unique_ptr<icu::DateFormat> formatter(
        icu::DateFormat::createDateTimeInstance(withDate ? icu::DateFormat::kShort : icu::DateFormat::kNone,
            icu::DateFormat::kShort, icu::Locale::getDefault()));
    if (!formatter)
        return String::empty();
    // Without this the formatter would use ICU's default zone, which does not follow a later
    // change of $TZ. It takes ownership of the zone.
    formatter->adoptTimeZone(currentZone().release());
    icu::UnicodeString text;
    formatter->format(udate(date), text);
    return toString(text);
}

} // namespace KPLocalCalendar
