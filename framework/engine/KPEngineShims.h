#pragma once

#include "runtime/Value.h"
#include <optional>

// SHIM: stand-ins for string, UUID and date utilities that are being built on other branches
// (NSStringExtended, platform/crypto/UUID, NSDateExtended, TimeZone, KPDate). Once those are on main,
// each function here should forward to (or be replaced by) the named one; the behaviour matches theirs.
namespace KPEngineShims {

// Orvex::UUID::createString: a random UUID, upper-case "XXXXXXXX-XXXX-4XXX-YXXX-XXXXXXXXXXXX".
Orvex::String newUUID();
// Orvex::UUID::isUUIDShaped: 36 hexadecimal digits (either case) and hyphens at 8, 13, 18 and 23.
bool isUUIDShaped(const Orvex::String&);

// NSStringExtended::urlEncode: percent-encoding with the URL-fragment set.
Orvex::String urlEncode(const Orvex::String&);
// NSStringExtended::parseInt: a 32-bit number when the text is exactly its decimal form, else nil.
Orvex::Value parseInt(const Orvex::String&);
// NSStringExtended::unQuote: trimmed, then one leading and one trailing double quote removed.
Orvex::String unQuote(const Orvex::String&);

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
