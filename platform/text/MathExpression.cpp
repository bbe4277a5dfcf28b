/*
 * Compiles an arithmetic expression to a postfix program, which can then be run repeatedly on a
 * stack of doubles. The parser goes down through one method per precedence level (sums, products,
 * signs, powers, factorials, operands) and emits each operator after its operands, so running
 * needs neither precedence nor parentheses. Variables become slots in a list whose values are
 * asked for at run time. A syntax error is thrown inside the parser, caught in compile and kept as
 * the message a run returns; undefined arithmetic yields NaN or infinity instead.
 */
#include "text/MathExpression.h"

#include "runtime/NumberText.h"
#include <cmath>
#include <functional>
#include <unicode/uchar.h>
#include <unicode/utf16.h>
#include <vector>

namespace Orvex {

namespace {

// Counted in guarded calls, not parentheses: expression, unary and primary take one level each, so
// a pair of parentheses costs three and 65 nested pairs still parse (3 * 65 + 3 = 198). The limit
// keeps deep input from exhausting the call stack.
constexpr int maximumExpressionDepth = 200;
constexpr size_t maximumArguments = 10000;

struct Failure {
    std::string message;
};

// The argument limits are checked while parsing, which is why apply can read a[0] or a[1] without
// looking at the size.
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

// Names are in lower case because the parser lowers what it looks up, and a compiled call stores
// its index in this table. Arguments outside a function's domain, as in sqrt(-1), give NaN rather
// than an error; "ln" is the natural logarithm and "log" the decimal one.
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

// Uses gamma(n + 1), so 5! is gamma(6) = 120 and fractions work too: 0.5! is about 0.886. Negative
// input gives NaN; from 171 up the result overflows to infinity.
double factorial(double n)
{
    if (n < 0)
        return std::nan("");
    return std::tgamma(n + 1);
}


enum class OpKind : uint8_t { Number, Variable, Negate, Add, Subtract, Multiply, Divide, Modulo, Power, Factorial, Call };

} // namespace

// One step of the program. The parser fills it by position, so the order of these fields matters;
// which of the last three is used depends on the kind.
struct MathExpression::Op {
    OpKind kind;
    uint32_t index { 0 }; // variable slot or function, for Variable and Call
    uint32_t count { 0 }; // arguments of a Call
    double number { 0 };
};

namespace {

using Op = MathExpression::Op;

// Parses into a postfix program; evaluating the program needs no text.
class ExpressionParser {
public:
    ExpressionParser(std::u16string_view text, bool allowsVariables, std::vector<Op>& program, std::vector<MathExpression::Variable>& variables)
        : m_text(text)
        , m_allowsVariables(allowsVariables)
        , m_program(program)
        , m_variables(variables)
    {
    }

    void parse()
    {
        expression();
        skipSpace();
        // Checks the position rather than peek(), which answers 0 both at the end and for a NUL
        // unit in the text. Anything left over, such as the second number in "2 3", is an error.
        if (m_position < m_text.size())
            unexpected();
    }

private:
    // Holds a level for as long as the guarded call is running and gives it back on return, so
    // long flat sums do not add up.
    struct DepthGuard {
        explicit DepthGuard(ExpressionParser& parser) : m_parser(parser)
        {
            if (++m_parser.m_depth > maximumExpressionDepth)
                throw Failure { "Expression is nested too deeply" };
        }
        ~DepthGuard() { --m_parser.m_depth; }
        ExpressionParser& m_parser;
    };

    void emit(OpKind kind) { m_program.push_back({ kind, 0, 0, 0 }); }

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

    // The next unit after blanks, not consumed; the blanks are, so m_position then stands on the
    // unit returned. Callers depend on that when they step over it with ++m_position.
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

    // Positions in the messages are UTF-16 indexes counted from 0. The character is read as a
    // whole code point, so that a surrogate pair is shown as one character.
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

    // Emitting right after each term makes operators group to the left: "8-3-2" becomes 8 3 - 2 -,
    // which is 3.
    void expression()
    {
        DepthGuard guard(*this);
        term();
        while (true) {
            char16_t c = peek();
            if (c == '+') {
                ++m_position;
                term();
                emit(OpKind::Add);
            } else if (c == '-' || c == 0x2212) {
                ++m_position;
                term();
                emit(OpKind::Subtract);
            } else {
                return;
            }
        }
    }

    // Implicit multiplication ("2pi", "3(4+5)", "(1+2)(3+4)"); two numbers in a row stay an error.
    bool startsImplicitOperand()
    {
        char16_t c = peek();
        return c == '(' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == 0x03C0 || (c == '$' && m_allowsVariables);
    }

    // Explicit and implicit multiplication, division and remainder share one level and group to
    // the left, so "1/2pi" means (1/2) * pi, whereas "2pi^2" squares pi alone because powers are
    // taken further down.
    void term()
    {
        unary();
        while (true) {
            char16_t c = peek();
            if (c == '*' && m_position + 1 < m_text.size() && m_text[m_position + 1] == '*')
                return; // "**" belongs to the power level, which has already taken it
            if (c == '*' || c == 0x00D7) {
                ++m_position;
                unary();
                emit(OpKind::Multiply);
            } else if (c == '/' || c == 0x00F7) {
                ++m_position;
                unary();
                emit(OpKind::Divide);
            } else if (c == '%') {
                ++m_position;
                unary();
                emit(OpKind::Modulo);
            } else if (startsImplicitOperand()) {
                unary(); // implicit multiplication: "2pi", "3(4+5)"
                emit(OpKind::Multiply);
            } else {
                return;
            }
        }
    }

    // Signs bind less tightly than powers: "-2^2" emits 2 2 ^ and then the negation, giving -4.
    // The recursion allows runs of signs such as "--3".
    void unary()
    {
        DepthGuard guard(*this);
        char16_t c = peek();
        if (c == '-' || c == 0x2212) {
            ++m_position;
            unary();
            emit(OpKind::Negate);
            return;
        }
        if (c == '+') {
            ++m_position;
            unary();
            return;
        }
        power();
    }

    // The exponent is parsed by unary(), which allows "2^-1" and, by coming back here, groups to
    // the right: "2^3^2" is 2^9 = 512. The base comes from postfix(), so factorials go first and
    // "2^3!" is 2^6 = 64.
    void power()
    {
        postfix();
        char16_t c = peek();
        if (c == '^') {
            ++m_position;
            unary();
            emit(OpKind::Power);
            return;
        }
        if (c == '*' && m_position + 1 < m_text.size() && m_text[m_position + 1] == '*') {
            m_position += 2;
            unary();
            emit(OpKind::Power);
        }
    }

    void postfix()
    {
        primary();
        while (peek() == '!') {
            // "!=" is not an operator here; a lone "!" is the factorial.
            ++m_position;
            emit(OpKind::Factorial);
        }
    }

    void pushNumber(double value) { m_program.push_back({ OpKind::Number, 0, 0, value }); }

    // Reuses the slot of an equal variable, so "$a * $a" lists $a once and emits two steps with
    // the same index. That slot is later handed to valueOf, so entries must keep their places in
    // the list.
    void pushVariable(MathExpression::Variable variable)
    {
        uint32_t slot = 0;
        while (slot < m_variables.size() && !(m_variables[slot].name == variable.name && m_variables[slot].isMacro == variable.isMacro))
            ++slot;
        if (slot == m_variables.size())
            m_variables.push_back(std::move(variable));
        m_program.push_back({ OpKind::Variable, slot, 0, 0 });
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
            // Goes back so that the error names the lone "." and not what follows it.
            m_position = start;
            unexpected();
        }
        if (m_position < m_text.size() && (m_text[m_position] == 'e' || m_text[m_position] == 'E')) {
            // Remembers the "e" because it starts an exponent only if digits follow: "2e+1" is 20,
            // while "2e+pi" comes back here and reads as 2 * e + pi.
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

    // Takes ASCII letters, digits and "_", but no digit at the start. The result is empty when
    // nothing fits, which is how "$5" is refused.
    std::string identifier()
    {
        std::string name;
        while (m_position < m_text.size()) {
            char16_t c = m_text[m_position];
            bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
            bool digit = c >= '0' && c <= '9';
            if (!letter && !(digit && !name.empty()))
                break;
            name.push_back(static_cast<char>(c));
            ++m_position;
        }
        return name;
    }

    // "$(...)" up to its matching ")": a macro whose value is bound at evaluation, never spliced into
    // the expression's text.
    void macro()
    {
        size_t start = m_position;
        m_position += 2;
        // Inner parentheses are counted, so "$(a(b)c)" is one macro. A count above 0 after the
        // loop means the text ended first. The stored name keeps its "$(" and ")".
        int depth = 1;
        while (m_position < m_text.size() && depth) {
            char16_t c = m_text[m_position++];
            if (c == '(')
                ++depth;
            else if (c == ')')
                --depth;
        }
        if (depth)
            throw Failure { "Missing ')' at position " + std::to_string(m_position) };
        pushVariable({ String(m_text.substr(start, m_position - start)), true });
    }

    void primary()
    {
        DepthGuard guard(*this);
        char16_t c = peek();
        if (c == '(') {
            ++m_position;
            expression();
            if (!accept(')'))
                throw Failure { "Missing ')' at position " + std::to_string(m_position) };
            return;
        }
        if ((c >= '0' && c <= '9') || c == '.')
            return pushNumber(number());
        if (c == 0x03C0) {
            ++m_position;
            return pushNumber(M_PI);
        }
        if (c == '$') {
            if (!m_allowsVariables)
                throw Failure { "Variables are not supported (position " + std::to_string(m_position) + ")" };
            if (m_position + 1 < m_text.size() && m_text[m_position + 1] == '(')
                return macro();
            ++m_position;
            std::string name = identifier();
            if (name.empty())
                unexpected();
            return pushVariable({ String("$" + name), false });
        }
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c == '_' && m_allowsVariables)) {
            size_t start = m_position;
            std::string name = identifier();
            std::string lower;
            for (char ch : name)
                lower.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(ch))));
            // A function is recognized only with "(" after it, blanks allowed and case ignored.
            // With variables allowed, an unknown name before "(" goes on as a variable, so
            // "width(3)" becomes width * 3 through implicit multiplication.
            if (peek() == '(') {
                if (const Function* function = functionNamed(lower))
                    return call(*function, name);
                if (!m_allowsVariables)
                    throw Failure { "Unknown function '" + name + "' at position " + std::to_string(start) };
            }
            if (lower == "pi")
                return pushNumber(M_PI);
            if (lower == "e")
                return pushNumber(M_E);
            // A name the evaluator does not know, function or not, is a variable.
            if (m_allowsVariables)
                return pushVariable({ String(name), false });
            throw Failure { "Unknown name '" + name + "' at position " + std::to_string(start) };
        }
        unexpected();
    }

    static const Function* functionNamed(const std::string& lower)
    {
        for (const auto& candidate : functions) {
            if (lower == candidate.name)
                return &candidate;
        }
        return nullptr;
    }

    // Entered with m_position on "(". Each argument leaves one value on the stack at run time, in
    // the order written, and the Call step records how many there are.
    void call(const Function& function, const std::string& name)
    {
        ++m_position; // "("
        size_t count = 0;
        if (!accept(')')) {
            do {
                if (count >= maximumArguments)
                    throw Failure { "Too many arguments for '" + name + "'" };
                expression();
                ++count;
            } while (accept(','));
            if (!accept(')'))
                throw Failure { "Missing ')' at position " + std::to_string(m_position) };
        }
        int arguments = static_cast<int>(count);
        if (arguments < function.minimumArguments
            || (function.maximumArguments >= 0 && arguments > function.maximumArguments)) {
            std::string expected = function.minimumArguments == function.maximumArguments
                ? std::to_string(function.minimumArguments)
                : "at least " + std::to_string(function.minimumArguments);
            throw Failure { "Function '" + name + "' takes " + expected + " argument"
                + (function.minimumArguments == 1 && function.maximumArguments == 1 ? "" : "s") };
        }
        // The index is the distance from the start of the table, which holds because functionNamed
        // returns a pointer into it.
        m_program.push_back({ OpKind::Call, static_cast<uint32_t>(&function - functions), static_cast<uint32_t>(count), 0 });
    }

    std::u16string_view m_text;
    bool m_allowsVariables;
    std::vector<Op>& m_program;
    std::vector<MathExpression::Variable>& m_variables;
    size_t m_position { 0 };
    int m_depth { 0 };
};

} // namespace

// Defined after Op, because creating, moving and destroying the program need the complete type.
MathExpression::MathExpression() = default;
MathExpression::~MathExpression() = default;
MathExpression::MathExpression(MathExpression&&) noexcept = default;
MathExpression& MathExpression::operator=(MathExpression&&) noexcept = default;

MathExpression MathExpression::compile(std::u16string_view expression, bool allowsVariables)
{
    MathExpression compiled;
    try {
        ExpressionParser parser(expression, allowsVariables, compiled.m_program, compiled.m_variables);
        parser.parse();
    } catch (const Failure& failure) {
        // Steps and variables gathered before the failure are dropped, so a failed expression
        // carries only its message, which run checks first.
        compiled.m_program.clear();
        compiled.m_variables.clear();
        compiled.m_error = String(failure.message);
    }
    return compiled;
}

MathExpression::Result MathExpression::run(const VariableValues* values) const
{
    if (!m_error.isNull())
        return { std::nullopt, m_error };
    // Small programs keep their stack on the stack.
    double inline_[32];
    std::vector<double> heap;
    double* stack = inline_;
    // A step adds at most one value, so the program's length is enough for the stack: "1+2*3" has
    // five steps and needs three places.
    if (m_program.size() > std::size(inline_)) {
        heap.resize(m_program.size());
        stack = heap.data();
    }
    size_t top = 0;
    std::vector<double> arguments;
    for (const Op& op : m_program) {
        switch (op.kind) {
        case OpKind::Number:
            stack[top++] = op.number;
            break;
        case OpKind::Variable: {
            // Asked for each time the variable occurs, by the slot the parser gave it. Without a
            // number the run stops, with the provider's own error if there is one and a general
            // message otherwise.
            MathExpression::VariableValue value = values ? values->valueOf(op.index, m_variables[op.index]) : MathExpression::VariableValue {};
            if (!value.number)
                return { std::nullopt, value.error.isNull() ? String("No number for '" + m_variables[op.index].name.utf8() + "'") : value.error };
            stack[top++] = *value.number;
            break;
        }
        case OpKind::Negate:
            stack[top - 1] = -stack[top - 1];
            break;
        case OpKind::Factorial:
            stack[top - 1] = factorial(stack[top - 1]);
            break;
        case OpKind::Call: {
            const Function& function = functions[op.index];
            // The arguments lie on top in the order written; taking them off first lets the result
            // go where the first one was.
            top -= op.count;
            arguments.assign(stack + top, stack + top + op.count);
            stack[top++] = function.apply(arguments);
            break;
        }
        default: {
            // The kinds left over take two operands. The right one was pushed last and comes off
            // first; the result overwrites the left one in place.
            double right = stack[--top];
            double& left = stack[top - 1];
            switch (op.kind) {
            case OpKind::Add:
                left += right;
                break;
            case OpKind::Subtract:
                left -= right;
                break;
            case OpKind::Multiply:
                left *= right;
                break;
            case OpKind::Divide:
                // Division by zero is not an error here: 1/0 is infinity and 0/0 is NaN.
                left /= right;
                break;
            case OpKind::Modulo:
                // fmod keeps the sign of the left operand: "-7 % 3" is -1.
                left = std::fmod(left, right);
                break;
            case OpKind::Power:
                left = std::pow(left, right);
                break;
            default:
                break;
            }
        }
        }
    }
    // The stack is empty here only for an empty program, as in a default-constructed object; a
    // parsed expression leaves exactly one value.
    return { top ? std::optional<double>(stack[top - 1]) : std::nullopt, top ? String() : String("Unexpected end of expression") };
}

// With variables off, "x" or "$x" is already refused by compile, so run has no use for the values
// it is not given.
MathExpression::Result MathExpression::evaluate(std::u16string_view expression)
{
    return compile(expression, false).run(nullptr);
}

} // namespace Orvex
