#pragma once

#include "runtime/Value.h"
#include <optional>

// SHIM: stand-ins for the date utilities that are being built on another branch (NSDateExtended,
// TimeZone, KPDate). Once those are on main, each function here should forward to (or be replaced by)
// the named one; the behaviour matches theirs.
namespace KPEngineShims {

// NSDateExtended::dateValue: the moment of a date or of a date object (KPDate).
std::optional<Orvex::Date> dateValue(const Orvex::Value&);
// Whether the value is a date object (KPDate) and, when it is, its picker mode.
bool isDateObject(const Orvex::Value&);
int64_t datePickerMode(const Orvex::Value&);

// A time zone for formatting: a zone identifier ("Europe/Berlin", "GMT+05:30"); null means the current one.
// TimeZone::withSecondsFromGMT as an identifier; null beyond 18 hours.
Orvex::String timeZoneWithSecondsFromGMT(int64_t seconds);
// The identifier of a time-zone value ("NSTimeZone"), or null for any other value.
Orvex::String timeZoneIdentifier(const Orvex::Value&);

// NSDateExtended::descriptionWithFormat: "%%" and a date pattern, or "%" and style letters
// ("n", "s", "m", "l", "f") for the date and, after ",", the time; anything else gives empty text.
Orvex::String dateDescriptionWithFormat(Orvex::Date, const Orvex::String& format, const Orvex::String& timeZone);
// NSDateExtended::localizedDescription: short date and short time.
Orvex::String localizedDateDescription(Orvex::Date);

} // namespace KPEngineShims
