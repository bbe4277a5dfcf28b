#pragma once

#include "runtime/Date.h"
#include <optional>
#include <string>
#include <string_view>

namespace Orvex::PropertyListDate {

// The property-list date text, ISO 8601 in UTC: "2001-01-01T00:00:00Z". A date between whole seconds
// gets the fewest fraction digits that read back to the same value ("…:00.25Z"), so nothing is lost.
// Nothing for dates outside the years 1 to 9999.
std::optional<std::string> format(Date);
// Reads that form (fraction optional); nothing for any other text.
std::optional<Date> parse(std::string_view);

} // namespace Orvex::PropertyListDate
