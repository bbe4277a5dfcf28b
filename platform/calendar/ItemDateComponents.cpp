#include "calendar/ItemDateComponents.h"

#include "calendar/ICalendarSupport.h"

namespace Orvex {

std::optional<Date> ItemDateComponents::date() const
{
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 || hour > 23 || minute < 0 || minute > 59
        || second < 0 || second > 60)
        return std::nullopt;
    icaltimetype time = ICal::timeOf(*this);
    if (hasTime && !timeZone.isEmpty()) {
        icaltimezone* zone = ICal::zoneNamed(timeZone);
        if (!zone)
            return std::nullopt;
        time.zone = zone;
    }
    return ICal::dateOf(time);
}

std::optional<ItemDateComponents> ItemDateComponents::fromDate(Date date, const String& timeZone, bool withTime)
{
    if (!timeZone.isEmpty() && !ICal::zoneNamed(timeZone))
        return std::nullopt;
    icaltimetype time = ICal::localTime(date, timeZone, !withTime);
    ItemDateComponents components = ICal::componentsOf(time, nullptr);
    if (withTime)
        components.timeZone = timeZone;
    return components;
}

} // namespace Orvex
