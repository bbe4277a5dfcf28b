#include "text/MathExpression.h"

#include "runtime/NumberText.h"
#include <cmath>
#include <functional>
#include <unicode/uchar.h>
#include <unicode/utf16.h>
#include <vector>

namespace Orvex {

namespace {

constexpr int maximumExpressionDepth = 200;
constexpr size_t maximumArguments = 10000;

struct Failure {
    std::string message;
};

struct Function {
    const char* name;
    int minimumArguments;
    int maximumArguments; // -1: any number
    double (*apply)(const std::vector<double>&);
};

double sumOf(const std::vector<double>& a)
{
    double total = 0;
    for (double v : a)
        total += v;
    return total;
}

const Function functions[] = {
    { "sqrt", 1, 1, [](const std::vector<double>& a) { return std::sqrt(a[0]); } },
    { "cbrt", 1, 1, [](const std::vector<double>& a) { return std::cbrt(a[0]); } },
    { "abs", 1, 1, [](const std::vector<double>& a) { return std::fabs(a[0]); } },
    { "exp", 1, 1, [](const std::vector<double>& a) { return std::exp(a[0]); } },
    { "ln", 1, 1, [](const std::vector<double>& a) { return std::log(a[0]); } },
    { "log", 1, 1, [](const std::vector<double>& a) { return std::log10(a[0]); } },
    { "log10", 1, 1, [](const std::vector<double>& a) { return std::log10(a[0]); } },
    { "log2", 1, 1, [](const std::vector<double>& a) { return std::log2(a[0]); } },
    { "sin", 1, 1, [](const std::vector<double>& a) { return std::sin(a[0]); } },
    { "cos", 1, 1, [](const std::vector<double>& a) { return std::cos(a[0]); } },
    { "tan", 1, 1, [](const std::vector<double>& a) { return std::tan(a[0]); } },
    { "asin", 1, 1, [](const std::vector<double>& a) { return std::asin(a[0]); } },
    { "acos", 1, 1, [](const std::vector<double>& a) { return std::acos(a[0]); } },
    { "atan", 1, 1, [](const std::vector<double>& a) { return std::atan(a[0]); } },
    { "atan2", 2, 2, [](const std::vector<double>& a) { return std::atan2(a[0], a[1]); } },
    { "sinh", 1, 1, [](const std::vector<double>& a) { return std::sinh(a[0]); } },
    { "cosh", 1, 1, [](const std::vector<double>& a) { return std::cosh(a[0]); } },
    { "tanh", 1, 1, [](const std::vector<double>& a) { return std::tanh(a[0]); } },
    { "floor", 1, 1, [](const std::vector<double>& a) { return std::floor(a[0]); } },
    { "ceil", 1, 1, [](const std::vector<double>& a) { return std::ceil(a[0]); } },
    { "round", 1, 1, [](const std::vector<double>& a) { return std::round(a[0]); } },
    { "trunc", 1, 1, [](const std::vector<double>& a) { return std::trunc(a[0]); } },
    { "min", 1, -1,
        [](const std::vector<double>& a) {
            double m = a[0];
            for (double v : a)
                m = std::fmin(m, v);
            return m;
        } },
    { "max", 1, -1,
        [](const std::vector<double>& a) {
            double m = a[0];
            for (double v : a)
                m = std::fmax(m, v);
            return m;
        } },
    { "sum", 1, -1, sumOf },
    { "avg", 1, -1, [](const std::vector<double>& a) { return sumOf(a) / static_cast<double>(a.size()); } },
    { "average", 1, -1, [](const std::vector<double>& a) { return sumOf(a) / static_cast<double>(a.size()); } },
    { "pow", 2, 2, [](const std::vector<double>& a) { return std::pow(a[0], a[1]); } },
    { "mod", 2, 2, [](const std::vector<double>& a) { return std::fmod(a[0], a[1]); } },
    { "hypot", 2, 2, [](const std::vector<double>& a) { return std::hypot(a[0], a[1]); } },
};

double factorial(double n)
{
    if (n < 0)
        return std::nan("");
    return std::tgamma(n + 1);
}

class ExpressionParser {
public:
    explicit ExpressionParser(std::u16string_view text) : m_text(text) { }

    double parse()
    {
        double value = expression();
        skipSpace();
        if (m_position < m_text.size())
            unexpected();
        return value;
    }

private:
    struct DepthGuard {
        explicit DepthGuard(ExpressionParser& parser) : m_parser(parser)
        {
            if (++m_parser.m_depth > maximumExpressionDepth)
                throw Failure { "Expression is nested too deeply" };
        }
        ~DepthGuard() { --m_parser.m_depth; }
        ExpressionParser& m_parser;
    };

    void skipSpace()
    {
        while (m_position < m_text.size()) {
            char16_t c = m_text[m_position];
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || u_isUWhiteSpace(c))
                ++m_position;
            else
                break;
        }
    }

    char16_t peek()
    {
        skipSpace();
        return m_position < m_text.size() ? m_text[m_position] : 0;
    }

    bool accept(char16_t c)
    {
        if (peek() != c)
            return false;
        ++m_position;
        return true;
    }

    [[noreturn]] void unexpected()
    {
        if (m_position >= m_text.size())
            throw Failure { "Unexpected end of expression" };
        UChar32 c;
        size_t i = m_position;
        U16_NEXT(m_text.data(), i, m_text.size(), c);
        std::u16string character;
        if (U_IS_BMP(c))
            character.push_back(static_cast<char16_t>(c));
        else
            character = { U16_LEAD(c), U16_TRAIL(c) };
        throw Failure { "Unexpected character '" + Unicode::utf16ToUTF8(character) + "' at position "
            + std::to_string(m_position) };
    }

    double expression()
    {
        DepthGuard guard(*this);
        double value = term();
        while (true) {
            char16_t c = peek();
            if (c == '+') {
                ++m_position;
                value += term();
            } else if (c == '-' || c == 0x2212) {
                ++m_position;
                value -= term();
            } else {
                return value;
            }
        }
    }

    // Implicit multiplication ("2pi", "3(4+5)", "(1+2)(3+4)"); two numbers in a row stay an error.
    bool startsImplicitOperand()
    {
        char16_t c = peek();
        return c == '(' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == 0x03C0;
    }

    double term()
    {
        double value = unary();
        while (true) {
            char16_t c = peek();
            if (c == '*' && m_position + 1 < m_text.size() && m_text[m_position + 1] == '*')
                return value; // "**" belongs to the power level, which has already taken it
            if (c == '*' || c == 0x00D7) {
                ++m_position;
                value *= unary();
            } else if (c == '/' || c == 0x00F7) {
                ++m_position;
                value /= unary();
            } else if (c == '%') {
                ++m_position;
                value = std::fmod(value, unary());
            } else if (startsImplicitOperand()) {
                value *= unary(); // implicit multiplication: "2pi", "3(4+5)"
            } else {
                return value;
            }
        }
    }

    double unary()
    {
        DepthGuard guard(*this);
        char16_t c = peek();
        if (c == '-' || c == 0x2212) {
            ++m_position;
            return -unary();
        }
        if (c == '+') {
            ++m_position;
            return unary();
        }
        return power();
    }

    double power()
    {
        double base = postfix();
        char16_t c = peek();
        if (c == '^') {
            ++m_position;
            return std::pow(base, unary());
        }
        if (c == '*' && m_position + 1 < m_text.size() && m_text[m_position + 1] == '*') {
            m_position += 2;
            return std::pow(base, unary());
        }
        return base;
    }

    double postfix()
    {
        double value = primary();
        while (peek() == '!') {
            // "!=" is not an operator here; a lone "!" is the factorial.
            ++m_position;
            value = factorial(value);
        }
        return value;
    }

    double number()
    {
        size_t start = m_position;
        if (m_text.substr(m_position, 2) == u"0x" || m_text.substr(m_position, 2) == u"0X") {
            m_position += 2;
            double value = 0;
            size_t digits = 0;
            while (m_position < m_text.size()) {
                char16_t c = m_text[m_position];
                int digit = c >= '0' && c <= '9' ? c - '0'
                    : c >= 'a' && c <= 'f'       ? c - 'a' + 10
                    : c >= 'A' && c <= 'F'       ? c - 'A' + 10
                                                 : -1;
                if (digit < 0)
                    break;
                value = value * 16 + digit;
                ++m_position;
                ++digits;
            }
            if (!digits)
                unexpected();
            return value;
        }
        std::string digits;
        auto takeDigits = [&] {
            size_t count = 0;
            while (m_position < m_text.size() && m_text[m_position] >= '0' && m_text[m_position] <= '9') {
                digits.push_back(static_cast<char>(m_text[m_position++]));
                ++count;
            }
            return count;
        };
        size_t count = takeDigits();
        if (m_position < m_text.size() && m_text[m_position] == '.') {
            digits.push_back('.');
            ++m_position;
            count += takeDigits();
        }
        if (!count) {
            m_position = start;
            unexpected();
        }
        if (m_position < m_text.size() && (m_text[m_position] == 'e' || m_text[m_position] == 'E')) {
            size_t mark = m_position;
            std::string exponent = "e";
            ++m_position;
            if (m_position < m_text.size() && (m_text[m_position] == '+' || m_text[m_position] == '-'))
                exponent.push_back(static_cast<char>(m_text[m_position++]));
            size_t exponentStart = m_position;
            while (m_position < m_text.size() && m_text[m_position] >= '0' && m_text[m_position] <= '9')
                exponent.push_back(static_cast<char>(m_text[m_position++]));
            if (m_position == exponentStart)
                m_position = mark; // "2e" is 2 times e
            else
                digits += exponent;
        }
        return NumberText::parseDouble(digits);
    }

    std::string identifier()
    {
        std::string name;
        while (m_position < m_text.size()) {
            char16_t c = m_text[m_position];
            bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
            bool digit = c >= '0' && c <= '9';
            if (!letter && !(digit && !name.empty()))
                break;
            name.push_back(static_cast<char>(c));
            ++m_position;
        }
        return name;
    }

    double primary()
    {
        DepthGuard guard(*this);
        char16_t c = peek();
        if (c == '(') {
            ++m_position;
            double value = expression();
            if (!accept(')'))
                throw Failure { "Missing ')' at position " + std::to_string(m_position) };
            return value;
        }
        if ((c >= '0' && c <= '9') || c == '.')
            return number();
        if (c == 0x03C0) {
            ++m_position;
            return M_PI;
        }
        if (c == '$')
            throw Failure { "Variables are not supported (position " + std::to_string(m_position) + ")" };
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
            size_t start = m_position;
            std::string name = identifier();
            std::string lower;
            for (char ch : name)
                lower.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(ch))));
            if (peek() == '(')
                return call(lower, name, start);
            if (lower == "pi")
                return M_PI;
            if (lower == "e")
                return M_E;
            throw Failure { "Unknown name '" + name + "' at position " + std::to_string(start) };
        }
        unexpected();
    }

    double call(const std::string& lower, const std::string& name, size_t start)
    {
        const Function* function = nullptr;
        for (const auto& candidate : functions) {
            if (lower == candidate.name)
                function = &candidate;
        }
        if (!function)
            throw Failure { "Unknown function '" + name + "' at position " + std::to_string(start) };
        ++m_position; // "("
        std::vector<double> arguments;
        if (!accept(')')) {
            do {
                if (arguments.size() >= maximumArguments)
                    throw Failure { "Too many arguments for '" + name + "'" };
                arguments.push_back(expression());
            } while (accept(','));
            if (!accept(')'))
                throw Failure { "Missing ')' at position " + std::to_string(m_position) };
        }
        int count = static_cast<int>(arguments.size());
        if (count < function->minimumArguments
            || (function->maximumArguments >= 0 && count > function->maximumArguments)) {
            std::string expected = function->minimumArguments == function->maximumArguments
                ? std::to_string(function->minimumArguments)
                : "at least " + std::to_string(function->minimumArguments);
            throw Failure { "Function '" + name + "' takes " + expected + " argument"
                + (function->minimumArguments == 1 && function->maximumArguments == 1 ? "" : "s") };
        }
        return function->apply(arguments);
    }

    std::u16string_view m_text;
    size_t m_position { 0 };
    int m_depth { 0 };
};

} // namespace

MathExpression::Result MathExpression::evaluate(std::u16string_view expression)
{
    try {
        ExpressionParser parser(expression);
        return { parser.parse(), {} };
    } catch (const Failure& failure) {
        return { std::nullopt, String(failure.message) };
    }
}

} // namespace Orvex
