#pragma once

#include "runtime/Date.h"
#include "runtime/String.h"
#include <memory>
#include <optional>
#include <string>

namespace Orvex {

// A place that an alarm watches ("EKStructuredLocation"): a title and a point, with the radius of the
// region around it (0: the reader's default).
struct CalendarStructuredLocation {
    String title;
    double latitude { 0 };
    double longitude { 0 };
    double radius { 0 };
    bool operator==(const CalendarStructuredLocation&) const = default;
};

// An alarm of a calendar item: at a moment, or at an offset from the item's start (events) or due
// date (reminders), or when a person arrives at or leaves a place. Kept in the item's file as a
// VALARM; a location alarm in the form of RFC 9074 (PROXIMITY and a VLOCATION whose URL is a "geo:"
// link), read also in the form other calendar programs write ("X-APPLE-STRUCTURED-LOCATION").
struct CalendarAlarm {
    // The platform's proximities ("EKAlarmProximity").
    enum class Proximity : int8_t { None = 0, Enter = 1, Leave = 2 };

    std::optional<Date> absoluteDate;
    // Seconds from the start or due date; negative is before. Used when there is no absolute date.
    double relativeOffset { 0 };
    Proximity proximity { Proximity::None };
    std::optional<CalendarStructuredLocation> structuredLocation;
    // The VALARM as the file held it. An alarm written back with the fields it was read with is
    // written as it was, other programs' properties included; a changed one keeps what it does not
    // change. Not compared.
    std::shared_ptr<const std::string> stored;

    bool hasStructuredLocation() const { return structuredLocation.has_value(); }
    // The fields this system reads and writes.
    bool operator==(const CalendarAlarm& other) const
    {
        return absoluteDate == other.absoluteDate && relativeOffset == other.relativeOffset
            && proximity == other.proximity && structuredLocation == other.structuredLocation;
    }
};

} // namespace Orvex
