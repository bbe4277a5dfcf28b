#pragma once

// The calendar module's own: what libical cannot hold, kept through a read and a write.
//
// libical drops the components it does not know (RFC 9073's VLOCATION among them) and turns the
// properties it does not know (RFC 9074's PROXIMITY) into parse errors. Before a file is parsed, each
// such component becomes one property "X-ORVEX-COMPONENT" and each such property one property
// "X-ORVEX-PROPERTY", their text as written in Base64, which libical keeps as it is; after a file is
// written they are put back: a property where it stood, a component at the end of the component that
// held it.

#include <optional>
#include <string>
#include <string_view>

namespace Orvex::CalendarTextEscape {

inline constexpr const char* componentProperty = "X-ORVEX-COMPONENT";
inline constexpr const char* propertyProperty = "X-ORVEX-PROPERTY";

std::string escape(std::string_view text);
std::string unescape(std::string_view text);

// The text a kept property or component stands for, its lines joined by CRLF; nothing for a value
// that is not one.
std::optional<std::string> decode(std::string_view value);
std::string encode(std::string_view text);

// The content lines of a text, unfolded, without their line ends.
std::string unfold(std::string_view text);
// The name of a content line ("BEGIN", "SUMMARY"), in upper case.
std::string nameOf(std::string_view line);
// The value of a content line: what follows the first colon outside quoted parameter values.
std::string_view valueOf(std::string_view line);
// The value of a parameter of a content line, its quotes taken away; nothing when absent.
std::optional<std::string> parameterOf(std::string_view line, std::string_view parameter);

} // namespace Orvex::CalendarTextEscape
