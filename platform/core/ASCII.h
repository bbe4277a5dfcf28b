#pragma once

namespace Orvex {

// ASCII character classes for any code unit type (char, char16_t, char32_t).
template<typename CharacterType> constexpr bool isASCIIDigit(CharacterType c)
{
    return c >= '0' && c <= '9';
}

} // namespace Orvex
