/*
 * Converts between calendar fields and moments by delegating both directions to the calendar
 * module.
 */
#include "calendar/ItemDateComponents.h"

#include "calendar/CalendarModule.h"

namespace Orvex {

std::optional<Date> ItemDateComponents::date() const
{
    // These are coarse ranges that ignore month length, so 31 February still reaches the module;
    // second 60 is let through as well.
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 || hour > 23 || minute < 0 || minute > 59
        || second < 0 || second > 60)
        return std::nullopt;
    const CalendarModule* module = loadModule<CalendarModule>();
    return module ? module->dateOfComponents(*this) : std::nullopt;
}

std::optional<ItemDateComponents> ItemDateComponents::fromDate(Date date, const String& timeZone, bool withTime)
{
    const CalendarModule* module = loadModule<CalendarModule>();
    return module ? module->componentsOfDate(date, timeZone, withTime) : std::nullopt;
}

} // namespace Orvex
