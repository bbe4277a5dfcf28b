#pragma once

#include "runtime/Date.h"
#include "runtime/String.h"
#include <optional>

namespace Orvex {

// An alarm of a calendar item: at a moment, or at an offset from the item's start (events) or due
// date (reminders). Kept in the item's file as a VALARM.
struct CalendarAlarm {
    std::optional<Date> absoluteDate;
    // Seconds from the start or due date; negative is before. Used when there is no absolute date.
    double relativeOffset { 0 };
    bool operator==(const CalendarAlarm&) const = default;
};

} // namespace Orvex
