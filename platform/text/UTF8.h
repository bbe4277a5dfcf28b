#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace Orvex {

namespace UTF8 {
// Whether the bytes are well-formed UTF-8, as decodeStrict judges them.
bool isValid(std::string_view bytes);
// The bytes read as UTF-8 text, or nothing when they are not well-formed UTF-8 (overlong forms,
// surrogates, values past U+10FFFF, truncated sequences and stray continuation bytes are refused).
std::optional<std::u16string> decodeStrict(std::string_view bytes);
// Appends the decoded bytes to `out`; false (and `out` partly filled) when they are not well-formed.
bool appendStrict(std::string_view bytes, std::u16string& out);
} // namespace UTF8

} // namespace Orvex
