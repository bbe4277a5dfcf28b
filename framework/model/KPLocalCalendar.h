#pragma once

#include "runtime/Date.h"
#include "runtime/String.h"
#include <cstdint>
#include <optional>

// Calendar fields and date building in the user's time zone, read afresh at every call ($TZ, else the
// system's zone), for the schedules and the settings. Dates are built leniently: a day beyond the end of
// its month runs on into the next month. A wall time that daylight saving repeats means its first
// occurrence; one that it skips is taken as if the clocks had not moved yet (02:30 becomes 03:30).
namespace KPLocalCalendar {

enum class Kind {
    Gregorian,
    // The user's own calendar (of the default locale).
    Current,
};

struct Fields {
    int32_t year { 0 };
    // 1 to 12 in the Gregorian calendar.
    int32_t month { 0 };
    int32_t day { 0 };
    int32_t hour { 0 };
    int32_t minute { 0 };
    int32_t second { 0 };
    // 1 Sunday ... 7 Saturday.
    int32_t weekday { 0 };
};

std::optional<Fields> fields(Orvex::Date, Kind = Kind::Gregorian);
// The moment of that wall time (seconds 0); nothing when the calendar cannot represent it.
std::optional<Orvex::Date> date(
    int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, Kind = Kind::Gregorian);
std::optional<int32_t> daysInMonth(int32_t year, int32_t month, Kind = Kind::Gregorian);
// The same wall time the given number of calendar days later (or earlier).
Orvex::Date addingDays(Orvex::Date, int32_t days, Kind = Kind::Current);
// The start of the minute that holds the date.
Orvex::Date clearingSeconds(Orvex::Date);
bool isSameDay(Orvex::Date, Orvex::Date);
// The identifier of the zone the calendar uses now ("Europe/Berlin").
Orvex::String timeZoneName();
// The time in the short time style, with the date in the short date style before it when asked; in the
// user's locale and zone.
Orvex::String shortText(Orvex::Date, bool withDate);

} // namespace KPLocalCalendar
