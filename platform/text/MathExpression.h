#pragma once

#include "runtime/String.h"
#include <optional>

namespace Orvex {

// Evaluates arithmetic written as text: numbers (also "1.5e3", "0x1F"), + - * / % ^ ** and postfix "!",
// parentheses, implicit multiplication ("2pi", "3(4+5)"), the constants pi (π) and e, and a fixed set of
// functions (sqrt, cbrt, abs, exp, ln, log, log2, log10, sin, cos, tan, asin, acos, atan, atan2, sinh, cosh,
// tanh, floor, ceil, round, trunc, min, max, sum, avg, pow, mod, hypot). There are no variables and nothing
// else can be named, so evaluating outside text runs no code of its choosing.
class MathExpression final {
public:
    struct Result {
        std::optional<double> value;
        // What went wrong, when there is no value.
        String error;
    };
    static Result evaluate(std::u16string_view expression);
};

} // namespace Orvex
