#pragma once

#include "runtime/Date.h"
#include "runtime/String.h"
#include "time/Calendar.h"
#include "time/DateFormatter.h"
#include "time/TimeZone.h"
#include <optional>

namespace Orvex {
class Value;
}

// Calendar fields, calendar arithmetic, tests against today and the date format language of dates.
// Every operation uses the user's calendar and time zone as they are at the moment of the call.
// The operations marked as properties are reached by name on date values ("$(date.isToday)").
namespace NSDateExtended {

using Orvex::Date;
using Orvex::DateComponents;
using Orvex::String;

// The date that a value holds: a date, or a date object (KPDate); nothing for other values.
std::optional<Date> dateValue(const Orvex::Value&);

// Year, month, day, hour, minute, second, weekday, weekday ordinal, week of month and time zone.
DateComponents calendarComponents(Date);
int32_t year(Date);
int32_t month(Date);
int32_t day(Date);
// 1 is Sunday, 7 Saturday.
int32_t weekday(Date);
int32_t weekdayOrdinal(Date);
int32_t weekOfMonth(Date);
int32_t hour(Date);
int32_t minute(Date);
int32_t second(Date);
Orvex::RefPtr<Orvex::TimeZone> timeZone(Date);
// The same minute with the seconds and their fraction set to zero.
Date dateByClearingSecond(Date);
// Only the year, month and day, with the user's calendar attached.
DateComponents allDayDateComponents(Date);
int32_t numberOfDaysInMonth(Date);
bool sameDay(Date, Date other);
bool earlierThanDate(Date, Date other);

// Calendar arithmetic; negative counts go back. A result out of the calendar's range gives the date
// unchanged.
Date incSecond(Date, int32_t count);
Date incMinute(Date, int32_t count);
Date incHour(Date, int32_t count);
Date incDay(Date, int32_t count);
Date incMonth(Date, int32_t count);
Date incYear(Date, int32_t count);
Date incWeekOfMonth(Date, int32_t count);
Date incWeekdayOrdinal(Date, int32_t count);
Date incOneDay(Date);
Date incOneMonth(Date);
Date incOneYear(Date);

// Tests against the present moment, read at each call.
bool isYesterday(Date);
bool isToday(Date);
bool isTomorrow(Date);
// The day of the month equals today's (month and year are not compared).
bool isThisDay(Date);
bool isNextDay(Date);
// The weekday ordinal equals now's (month and year are not compared).
bool isThisWeek(Date);
bool isNextWeek(Date);
// The month number equals now's (the year is not compared).
bool isThisMonth(Date);
bool isNextMonth(Date);
bool isThisYear(Date);
bool isNextYear(Date);
// The date falls on the weekend under way (Saturday or Sunday) or, on a weekday, the coming one.
bool isWeekend(Date);

// "n", "s", "m", "l", "f" (in any case) for none, short, medium, long and full; anything else is none.
Orvex::DateFormatter::Style formatterStyle(const String& letter);
// The date format language: "%%" followed by a date pattern ("%%yyyy-MM-dd"); "%" followed by a date
// style letter and optionally "," and a time style letter ("%s", "%s,s", "%n,s"); any other format gives
// an empty text. The locale is the user's first preferred language; the zone the given one, else the
// current one.
String descriptionWithFormat(Date, const String& format, const Orvex::RefPtr<Orvex::TimeZone>& timeZone = nullptr);
// Short date and short time ("%s,s").
String localizedDescription(Date);
// Month, day, year, hour, minute and second joined by "_" ("3_5_2021_9_4_3").
String timeStampString(Date);

// The next Saturday strictly after the date, at the same time of day.
Date weekend(Date);

} // namespace NSDateExtended
