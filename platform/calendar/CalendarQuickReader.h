#pragma once

#include "calendar/CalendarReminder.h"
#include <mutex>
#include <string_view>

namespace Orvex {

struct CalendarModule;

// Reads the fields of a reminder file in the plain form most tools write (one VTODO of the properties
// the store reads, texts without parameters, days and UTC or floating times) without the calendar
// module's parser, which costs far more. Anything else (alarms, recurrence, zones, other components,
// parameters, unusual escapes) is left to the module: the reader answers null, never a guess. What it
// reads equals what the module would.
struct CalendarQuickReader {
    // With `moduleLock`, the module is called under it: readers on several threads share one module.
    static RefPtr<CalendarReminder> readReminder(std::string_view text, const CalendarModule&, std::mutex* moduleLock = nullptr);
};

} // namespace Orvex
