#pragma once

#include "calendar/ItemDateComponents.h"
#include "runtime/Date.h"
#include <optional>

// The days the reminders manager reasons with, on the user's calendar at the moment of the call: today,
// tomorrow and "the weekend" (the coming Saturday; on a Saturday the next one).
namespace KPReminderDates {

bool isToday(Orvex::Date);
bool isTomorrow(Orvex::Date);
bool isYesterday(Orvex::Date);
// The date falls on the coming Saturday.
bool isWeekend(Orvex::Date);
// The coming Saturday at this time of day (the next one on a Saturday).
Orvex::Date weekend();
// The day of the date, without a time.
Orvex::ItemDateComponents allDayDateComponents(Orvex::Date);
// The day a relative due date stands for: -1 today, -2 tomorrow, -3 the coming Saturday, n > 0 in n
// days; none for other values.
std::optional<Orvex::ItemDateComponents> dayOfRelativeDueDate(int32_t);
// A day without a time whose fields run past their range (the 32nd of May) as the day they stand
// for (the 1st of June); other components as they are.
Orvex::ItemDateComponents normalized(const Orvex::ItemDateComponents&);
// Whether two days have the same year, month and day values (as stored, not normalised).
bool sameDay(const Orvex::ItemDateComponents&, const Orvex::ItemDateComponents&);

} // namespace KPReminderDates
