#pragma once

#include "runtime/Date.h"
#include "runtime/String.h"
#include <cstdint>
#include <optional>

namespace Orvex {

// The date of a reminder's start or due date as the calendar store keeps it: a day, with or without
// a time of day, in a time zone. A time without a zone is floating: it means that wall-clock time
// wherever the reader is, and converts to a date in the current zone, as does a day without time.
struct ItemDateComponents {
    int32_t year { 2001 };
    int32_t month { 1 };
    int32_t day { 1 };
    bool hasTime { false };
    int32_t hour { 0 };
    int32_t minute { 0 };
    int32_t second { 0 };
    // A zone identifier ("Europe/Berlin", "UTC"), or null for a floating time.
    String timeZone;

    bool operator==(const ItemDateComponents&) const = default;

    static ItemDateComponents dateOnly(int32_t year, int32_t month, int32_t day)
    {
        return { year, month, day, false, 0, 0, 0, String() };
    }
    static ItemDateComponents withTime(
        int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second, const String& timeZone)
    {
        return { year, month, day, true, hour, minute, second, timeZone };
    }

    // The moment: midnight of the day for a day without time. Nothing for an impossible date, or
    // without the calendar module (calendar/CalendarModule.h), which knows the zones.
    std::optional<Date> date() const;
    // The fields of the moment in the zone (the current zone when null, which is then kept null);
    // nothing without the calendar module.
    static std::optional<ItemDateComponents> fromDate(Date, const String& timeZone, bool withTime);
};

} // namespace Orvex
