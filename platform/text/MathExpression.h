#pragma once

#include "runtime/String.h"
#include <optional>
#include <vector>

namespace Orvex {

// Evaluates arithmetic written as text: numbers (also "1.5e3", "0x1F"), + - * / % ^ ** and postfix "!",
// parentheses, implicit multiplication ("2pi", "3(4+5)"), the constants pi (π) and e, and a fixed set of
// functions (sqrt, cbrt, abs, exp, ln, log, log2, log10, sin, cos, tan, asin, acos, atan, atan2, sinh, cosh,
// tanh, floor, ceil, round, trunc, min, max, sum, avg, pow, mod, hypot). Nothing else can be named, so
// evaluating outside text runs no code of its choosing.
//
// A compiled expression may also name variables: any other name, a "$name" and a macro "$(...)". Their
// values are asked for at every run and bound as numbers; a value is never read as expression text.
class MathExpression final {
public:
    struct Result {
        std::optional<double> value;
        // What went wrong, when there is no value.
        String error;
    };
    struct Variable {
        String name;
        // "$(...)" as written, to be expanded by the caller; else a plain name.
        bool isMacro { false };
    };
    struct VariableValue {
        std::optional<double> number;
        String error;
    };
    class VariableValues {
    public:
        virtual ~VariableValues() = default;
        virtual VariableValue valueOf(size_t slot, const Variable&) const = 0;
    };
    struct Op;

    MathExpression();
    ~MathExpression();
    MathExpression(MathExpression&&) noexcept;
    MathExpression& operator=(MathExpression&&) noexcept;

    // Parses once; an expression that does not parse keeps its error for every run.
    static MathExpression compile(std::u16string_view expression, bool allowsVariables);
    const std::vector<Variable>& variables() const { return m_variables; }
    const String& error() const { return m_error; }
    Result run(const VariableValues*) const;

    // Parses and evaluates an expression without variables.
    static Result evaluate(std::u16string_view expression);

private:
    std::vector<Op> m_program;
    std::vector<Variable> m_variables;
    String m_error;
};

} // namespace Orvex
