#pragma once

namespace Orvex {

// The platform's named character sets, as the utilities use them.
namespace CharacterSets {

// Tab and the Unicode space separators (general category Zs), line breaks excluded.
bool isWhitespace(char32_t);
// U+000A to U+000D, U+0085, U+2028 and U+2029.
bool isNewline(char32_t);
bool isWhitespaceOrNewline(char32_t);
// General categories Cc and Cf.
bool isControl(char32_t);
// General category Nd.
bool isDecimalDigit(char32_t);
// Letters, marks and numbers (general categories L*, M* and N*), the platform's alphanumeric set.
bool isAlphanumeric(char32_t);

} // namespace CharacterSets
} // namespace Orvex
