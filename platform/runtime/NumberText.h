#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Orvex::NumberText {

// Numbers read and written as the C locale does, whatever locale the process has set (a screen may
// call setlocale): the decimal separator is always ".".

// strtod's reading: leading white space, a sign, decimal or "0x" hexadecimal digits with an exponent,
// "inf", "infinity" or "nan"; too large gives infinity, too small zero or a subnormal. `consumed`
// (when given) is the count of bytes read, 0 when the text starts with no number (which reads as 0).
double parseDouble(std::string_view text, size_t* consumed = nullptr);
// The same, rounded once, straight to a float (strtof).
float parseFloat(std::string_view text, size_t* consumed = nullptr);

// One of printf's conversions of a double: "e", "E", "f", "F", "g", "G", "a" or "A", with its flags,
// field width and precision (negative: not given).
struct DoubleFormat {
    char conversion { 'g' };
    bool leftAlign { false };
    bool plus { false };
    bool space { false };
    bool alternate { false };
    bool zeroPad { false };
    int width { -1 };
    int precision { -1 };
};
std::string formatDouble(double, const DoubleFormat&);

// A number's plain decimal text: the shortest digits that read back to the same double (or exactly
// `significant` digits, trailing zeros dropped, when it is above 0), written out without an exponent
// ("100000", "0.0001", "42") unless the number is below 1e-4 or at least 1e17 in magnitude, where
// the exponent form is shorter and clearer ("1e+20", "1.5e-07"); "nan", "inf" and "-inf" otherwise.
std::string decimalText(double, int significant = 0);

// The whole number of at most ten digits that the text is written as exactly, as "%lld" writes it (no
// sign "+", no leading zero or blank, not "-0"), else nothing.
std::optional<int64_t> exactInteger(std::u16string_view);

} // namespace Orvex::NumberText
