#pragma once

#include "core/RefCounted.h"
#include "runtime/Date.h"
#include "time/TimeZone.h"
#include <cstdint>
#include <limits>
#include <optional>

namespace Orvex {

class Calendar;

// The calendar fields of a moment (the platform's date components); a field that is not set holds
// `undefined`. Months run 1 to 12, weekdays 1 (Sunday) to 7 (Saturday).
struct DateComponents {
    static constexpr int32_t undefined = std::numeric_limits<int32_t>::max();

    int32_t era { undefined };
    int32_t year { undefined };
    int32_t month { undefined };
    int32_t day { undefined };
    int32_t hour { undefined };
    int32_t minute { undefined };
    int32_t second { undefined };
    int32_t weekday { undefined };
    // The position of the weekday within its month in 7-day blocks from the 1st (days 1-7 give 1).
    int32_t weekdayOrdinal { undefined };
    int32_t weekOfMonth { undefined };
    RefPtr<TimeZone> timeZone;
    RefPtr<Calendar> calendar;
};

// The platform's calendar: Gregorian, with a first weekday and a time zone. Immutable; every call
// works on a calendar of its own, so one Calendar may be used from any thread.
class Calendar final : public RefCounted<Calendar> {
public:
    enum class Unit : uint8_t { Era, Year, Month, Day, Hour, Minute, Second, Weekday, WeekdayOrdinal, WeekOfMonth };

    // The user's calendar as it is now: the first weekday of the user's locale and the current zone.
    static RefPtr<Calendar> current();
    static RefPtr<Calendar> gregorian(RefPtr<TimeZone>, int32_t firstWeekday = 1, int32_t minimumDaysInFirstWeek = 1);

    const char* identifier() const { return "gregorian"; }
    const RefPtr<TimeZone>& timeZone() const { return m_timeZone; }
    int32_t firstWeekday() const { return m_firstWeekday; }
    int32_t minimumDaysInFirstWeek() const { return m_minimumDaysInFirstWeek; }

    // Every field of the date in this calendar, its zone included; all undefined for an unusable date.
    DateComponents components(Date) const;
    // The date of the given fields in the components' zone, else this calendar's. Unset fields take
    // their smallest value (year 1, January, the 1st, midnight); values beyond a field's range roll
    // over (the 32nd of May is the 1st of June). Nothing when no date results.
    std::optional<Date> dateFromComponents(const DateComponents&) const;
    // The date plus `count` units by calendar arithmetic: a day keeps the time of day across a
    // daylight-saving change, a month added to the 31st lands on the last day of a shorter month.
    // Weekday-ordinal and week-of-month steps are weeks. Nothing when the result is out of range.
    std::optional<Date> dateByAdding(Unit, int32_t count, Date) const;
    // The number of days of the date's month, or 0 for an unusable date.
    int32_t numberOfDaysInMonth(Date) const;
    // The seconds of the date past its last whole minute in this calendar's zone (0 <= result < 60).
    double secondsIntoMinute(Date) const;

    Calendar(RefPtr<TimeZone>, int32_t firstWeekday, int32_t minimumDaysInFirstWeek);

private:
    RefPtr<TimeZone> m_timeZone;
    int32_t m_firstWeekday;
    int32_t m_minimumDaysInFirstWeek;
};

} // namespace Orvex
