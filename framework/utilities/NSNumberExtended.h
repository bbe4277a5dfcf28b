#pragma once

#include "runtime/Value.h"
#include <cstdint>

// Number formatting and the time-interval and rounding helpers that expressions reach on a number.
namespace NSNumberExtended {

// The number through a printf-style format holding exactly one numeric conversion ("%d", "Total %.2f",
// "%08x"); the conversion's own letter chooses how the number is read (integers by d i u o x X and the
// obsolete D U O, doubles by f F e E g G a A). Any other format gives the number's plain decimal text.
// Widths and precisions are capped, so a hostile format cannot exhaust memory.
Orvex::String descriptionWithFormat(const Orvex::Value& number, const Orvex::String& format);

// "hh:mm:ss", or "hh:mm" with the minutes rounded by the left-over seconds; the sign is dropped and
// hours are neither wrapped nor limited to two digits.
Orvex::String formatTimeInterval(double seconds, bool hideSeconds);
Orvex::String formattedTimeInterval(const Orvex::Value& number);
Orvex::String shortFormattedTimeInterval(const Orvex::Value& number);

// Whole days, hours and minutes of a number of seconds, truncated toward zero.
int64_t days(const Orvex::Value& number);
int64_t hours(const Orvex::Value& number);
int64_t minutes(const Orvex::Value& number);
// The nearest integer, halves away from zero.
int64_t roundedValue(const Orvex::Value& number);
double absoluteValue(const Orvex::Value& number);

} // namespace NSNumberExtended
