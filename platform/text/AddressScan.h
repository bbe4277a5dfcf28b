#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace Orvex::AddressScan {

// Hand-written scans for the data detector's address rules. A case-insensitive regular expression
// costs a case fold at every step of every start it tries, which made a megabyte of text take most of
// a second; these scans find the same matches, or rule a line out, in one pass over its code units.
// Each works on the code units [start, end) of `text`, as a matcher limited to that region does.

// The first numbered street line, as the expression
//   \b\d{1,6}[A-Za-z]?\s+(?:[\p{L}0-9.'-]+\s+){0,4}?(?:Street|St|Avenue|…|Sq)\b\.?
//   (?:\s*,?\s*(?:Suite|Ste|Apt|Unit|#)\s*[\w-]+)?
// matched case-insensitively: its start and end.
struct Span {
    size_t start { 0 };
    size_t end { 0 };
};
std::optional<Span> firstStreet(std::u16string_view text, size_t start, size_t end);

// Where a French street may start: a run of one to four digits at a word start, an optional comma,
// blanks and one of the street words (rue, avenue, …) in any case. No French street line starts
// before the first such position; none at all when there is none.
std::optional<size_t> firstFrenchStreetStart(std::u16string_view text, size_t start, size_t end);

// Whether the range holds ", ST 12345" (a comma, blanks, two capitals, blanks, five digits), without
// which no "City, ST 12345" line can match.
bool mayHoldUSCity(std::u16string_view text, size_t start, size_t end);

// Whether the range holds a run of four or five digits followed by blanks and a capital letter,
// without which no "12345 City" line can match.
bool mayHoldEuropeanCity(std::u16string_view text, size_t start, size_t end);

} // namespace Orvex::AddressScan
