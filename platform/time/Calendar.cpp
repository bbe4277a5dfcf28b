/*
 * Converts between dates and calendar fields and does calendar arithmetic on an ICU Gregorian
 * calendar. Each operation on a date builds its own ICU object from the stored zone and week
 * rules, loads a time or a set of fields, and reads the answer back. ICU objects hold changing
 * state, so keeping one in a member would break use from several threads. An unusable date or an
 * ICU failure gives an empty answer: undefined fields, no date, or 0.
 */
#include "time/Calendar.h"

#include "time/ICUSupport.h"
#include "time/Locale.h"
#include <cmath>
#include <unicode/gregocal.h>

namespace Orvex {

namespace {

// A zone passed in takes the place of the calendar's own; the week rules come from the calendar
// either way. Gives null when ICU cannot build the object, which callers must check.
std::unique_ptr<icu::Calendar> makeCalendar(const Calendar& calendar, const TimeZone* zone = nullptr)
{
    UErrorCode status = U_ZERO_ERROR;
    const TimeZone& timeZone = zone ? *zone : *calendar.timeZone();
    auto made = std::make_unique<icu::GregorianCalendar>(ICU::zone(timeZone), icu::Locale::getRoot(), status);
    if (U_FAILURE(status))
        return nullptr;
    made->setFirstDayOfWeek(static_cast<UCalendarDaysOfWeek>(calendar.firstWeekday()));
    made->setMinimalDaysInFirstWeek(static_cast<uint8_t>(calendar.minimumDaysInFirstWeek()));
    // Of the two moments that a wall time names when clocks go back, the earlier one is meant.
    made->setRepeatedWallTimeOption(UCAL_WALLTIME_FIRST);
    return made;
}

UCalendarDateFields fieldFor(Calendar::Unit unit)
{
    switch (unit) {
    case Calendar::Unit::Era:
        return UCAL_ERA;
    case Calendar::Unit::Year:
        return UCAL_YEAR;
    case Calendar::Unit::Month:
        return UCAL_MONTH;
    case Calendar::Unit::Day:
        return UCAL_DATE;
    case Calendar::Unit::Hour:
        return UCAL_HOUR_OF_DAY;
    case Calendar::Unit::Minute:
        return UCAL_MINUTE;
    case Calendar::Unit::Second:
        return UCAL_SECOND;
    // As a step for dateByAdding, ICU moves this field by single days, just like Day.
    case Calendar::Unit::Weekday:
        return UCAL_DAY_OF_WEEK;
    case Calendar::Unit::WeekdayOrdinal:
        return UCAL_DAY_OF_WEEK_IN_MONTH;
    case Calendar::Unit::WeekOfMonth:
        return UCAL_WEEK_OF_MONTH;
    }
    return UCAL_DATE;
}

// ICU keeps whole milliseconds in its fields; the rest of a date's interval is carried over by hand.
double subMilliseconds(UDate milliseconds)
{
    // Rounding down keeps the result from 0 up to 1 before 1970 too: -0.25 gives 0.75, counted
    // from millisecond -1.
    return milliseconds - std::floor(milliseconds);
}

} // namespace

// Week values outside 1 to 7 become 1 instead of the nearest bound, so 9 gives 1, not 7. A missing
// zone becomes GMT because makeCalendar dereferences the zone without a check.
Calendar::Calendar(RefPtr<TimeZone> timeZone, int32_t firstWeekday, int32_t minimumDaysInFirstWeek)
    : m_timeZone(timeZone ? std::move(timeZone) : TimeZone::gmt())
    , m_firstWeekday(firstWeekday >= 1 && firstWeekday <= 7 ? firstWeekday : 1)
    , m_minimumDaysInFirstWeek(minimumDaysInFirstWeek >= 1 && minimumDaysInFirstWeek <= 7 ? minimumDaysInFirstWeek : 1)
{
}

RefPtr<Calendar> Calendar::gregorian(RefPtr<TimeZone> timeZone, int32_t firstWeekday, int32_t minimumDaysInFirstWeek)
{
    return make<Calendar>(std::move(timeZone), firstWeekday, minimumDaysInFirstWeek);
}

RefPtr<Calendar> Calendar::current()
{
    int32_t firstWeekday = 1;
    int32_t minimumDays = 1;
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale locale(Locale::currentIdentifier().utf8().c_str());
    // This calendar is built only to ask for the locale's week rules, on which the zone has no
    // bearing. createInstance takes ownership of the zone it gets, so it is handed a clone of
    // ICU's shared GMT object.
    std::unique_ptr<icu::Calendar> local(
        icu::Calendar::createInstance(icu::TimeZone::getGMT()->clone(), locale, status));
    if (U_SUCCESS(status) && local) {
        firstWeekday = local->getFirstDayOfWeek(status);
        minimumDays = local->getMinimalDaysInFirstWeek();
    }
    return gregorian(TimeZone::current(), U_SUCCESS(status) ? firstWeekday : 1, minimumDays);
}

DateComponents Calendar::components(Date date) const
{
    DateComponents result;
    auto calendar = makeCalendar(*this);
    if (!calendar || !ICU::isUsable(date))
        return result;
    UErrorCode status = U_ZERO_ERROR;
    calendar->setTime(ICU::udate(date), status);
    // ICU calls do nothing useful once the status holds a failure, so a single check after the
    // last field covers them all.
    auto field = [&](UCalendarDateFields which) { return calendar->get(which, status); };
    result.era = field(UCAL_ERA);
    result.year = field(UCAL_YEAR);
    // ICU counts months from 0, so January arrives as 0 and leaves as 1.
    result.month = field(UCAL_MONTH) + 1;
    result.day = field(UCAL_DATE);
    result.hour = field(UCAL_HOUR_OF_DAY);
    result.minute = field(UCAL_MINUTE);
    result.second = field(UCAL_SECOND);
    result.weekday = field(UCAL_DAY_OF_WEEK);
    result.weekdayOrdinal = field(UCAL_DAY_OF_WEEK_IN_MONTH);
    result.weekOfMonth = field(UCAL_WEEK_OF_MONTH);
    // A fresh object is returned because some fields of the result may already be filled in.
    if (U_FAILURE(status))
        return DateComponents();
    result.timeZone = m_timeZone;
    return result;
}

std::optional<Date> Calendar::dateFromComponents(const DateComponents& components) const
{
    auto calendar = makeCalendar(*this, components.timeZone.get());
    if (!calendar)
        return std::nullopt;
    // A new ICU calendar holds the current moment; without clearing it, the present milliseconds
    // would end up in the result.
    calendar->clear();
    // The offset applies to given values only, as fallbacks are already in ICU's numbering: month
    // 5 is stored as 4, an unset month as 0. The weekday and week fields of the components play no
    // part.
    auto set = [&](UCalendarDateFields field, int32_t value, int32_t fallback, int32_t offset = 0) {
        calendar->set(field, value == DateComponents::undefined ? fallback : value + offset);
    };
    set(UCAL_ERA, components.era, 1);
    set(UCAL_YEAR, components.year, 1);
    set(UCAL_MONTH, components.month, 0, -1);
    set(UCAL_DATE, components.day, 1);
    set(UCAL_HOUR_OF_DAY, components.hour, 0);
    set(UCAL_MINUTE, components.minute, 0);
    set(UCAL_SECOND, components.second, 0);
    UErrorCode status = U_ZERO_ERROR;
    // The fields are resolved into a moment only here. ICU is lenient by default, so 30 February
    // 2023 becomes 2 March instead of failing.
    UDate milliseconds = calendar->getTime(status);
    if (U_FAILURE(status) || !ICU::isUsable(ICU::date(milliseconds)))
        return std::nullopt;
    return ICU::date(milliseconds);
}

std::optional<Date> Calendar::dateByAdding(Unit unit, int32_t count, Date date) const
{
    auto calendar = makeCalendar(*this);
    if (!calendar || !ICU::isUsable(date))
        return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    UDate start = ICU::udate(date);
    calendar->setTime(start, status);
    // The day is cut to fit the target month and not restored later: 31 January 2023 plus one
    // month is 28 February, and one more gives 28 March, while adding two months at once gives 31
    // March.
    calendar->add(fieldFor(unit), count, status);
    UDate milliseconds = calendar->getTime(status);
    if (U_FAILURE(status))
        return std::nullopt;
    Date result = ICU::date(milliseconds + subMilliseconds(start));
    // The start was usable, but a large count can still carry the result out of range.
    if (!ICU::isUsable(result))
        return std::nullopt;
    return result;
}

int32_t Calendar::numberOfDaysInMonth(Date date) const
{
    auto calendar = makeCalendar(*this);
    if (!calendar || !ICU::isUsable(date))
        return 0;
    UErrorCode status = U_ZERO_ERROR;
    calendar->setTime(ICU::udate(date), status);
    // The actual maximum depends on the date's own month and year: 29 for February 2024, 28 for
    // February 2023.
    int32_t days = calendar->getActualMaximum(UCAL_DATE, status);
    return U_SUCCESS(status) ? days : 0;
}

double Calendar::secondsIntoMinute(Date date) const
{
    auto calendar = makeCalendar(*this);
    if (!calendar || !ICU::isUsable(date))
        return 0;
    UErrorCode status = U_ZERO_ERROR;
    UDate milliseconds = ICU::udate(date);
    calendar->setTime(milliseconds, status);
    int32_t second = calendar->get(UCAL_SECOND, status);
    int32_t millisecond = calendar->get(UCAL_MILLISECOND, status);
    if (U_FAILURE(status))
        return 0;
    // Second 12, millisecond 345 and a remainder of 0.5 give 12.3455.
    return second + (millisecond + subMilliseconds(milliseconds)) / 1000.0;
}

} // namespace Orvex
