#include "reminders/KPReminderDates.h"

#include "runtime/Clock.h"
#include "utilities/NSDateExtended.h"

using namespace Orvex;

namespace KPReminderDates {

bool isToday(Date date)
{
    return NSDateExtended::sameDay(date, Clock::now());
}

bool isTomorrow(Date date)
{
    return NSDateExtended::sameDay(date, NSDateExtended::incDay(Clock::now(), 1));
}

bool isYesterday(Date date)
{
    return NSDateExtended::sameDay(date, NSDateExtended::incDay(Clock::now(), -1));
}

Date weekend()
{
    return NSDateExtended::weekend(Clock::now());
}

bool isWeekend(Date date)
{
    return NSDateExtended::sameDay(date, weekend());
}

ItemDateComponents allDayDateComponents(Date date)
{
    DateComponents components = NSDateExtended::calendarComponents(date);
    return ItemDateComponents::dateOnly(components.year, components.month, components.day);
}

std::optional<ItemDateComponents> dayOfRelativeDueDate(int32_t relative)
{
    Date now = Clock::now();
    if (relative == -3)
        return allDayDateComponents(weekend());
    if (relative == -1 || relative == -2 || relative >= 1)
        return allDayDateComponents(NSDateExtended::incDay(now, relative == -1 ? 0 : relative == -2 ? 1 : relative));
    return std::nullopt;
}

ItemDateComponents normalized(const ItemDateComponents& day)
{
    if (day.hasTime)
        return day;
    DateComponents fields;
    fields.year = day.year;
    fields.month = day.month;
    fields.day = day.day;
    fields.hour = 12;
    auto date = Calendar::current()->dateFromComponents(fields);
    return date ? allDayDateComponents(*date) : day;
}

bool sameDay(const ItemDateComponents& a, const ItemDateComponents& b)
{
    return a.year == b.year && a.month == b.month && a.day == b.day;
}

} // namespace KPReminderDates
