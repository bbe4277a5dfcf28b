/*
 * Builds one String from a format text and Values in a single left-to-right pass. The loop copies
 * literal runs whole and parses percent sequences into a Spec, whose conversion then picks the
 * route: texts and characters go through pad(), integers through snprintf with a rebuilt C format,
 * and doubles through NumberText, so the process locale cannot change their decimal separator. One
 * ArgumentCursor serves the entire call, so a star width or precision is read before the argument
 * it applies to.
 */
#include "runtime/Format.h"

#include "core/ASCII.h"
#include "runtime/NumberText.h"
#include <cstdio>
#include <string>
#include <vector>

namespace Orvex {

namespace {

constexpr int maximumWidth = 4096;
constexpr int maximumPrecision = 1024;

// One parsed conversion. A width or precision of -1 means it was not written, which differs from
// 0: "%.0f" asks for no decimals while "%f" gets the default six.
struct Spec {
    std::string flags;
    int width = -1;
    int precision = -1;
    std::string length;
    char16_t conversion = 0;
};

// Hands out arguments in order through next(), while at() reads by index without moving that
// order. It only views the arguments, so the caller's storage must outlive it.
class ArgumentCursor {
public:
    explicit ArgumentCursor(std::span<const Value> arguments)
        : m_arguments(arguments)
    {
    }
    Value next() { return at(m_next++); }
    Value at(size_t index) const { return index < m_arguments.size() ? m_arguments[index] : Value(); }

private:
    std::span<const Value> m_arguments;
    size_t m_next = 0;
};


// Reads a decimal number, saturating instead of overflowing.
int readNumber(std::u16string_view text, size_t& i)
{
    // The cap is applied after each digit, so a step computes at most 16777216 * 10 + 9. With no
    // digit at i the result is 0 and i stays put, which is how a bare "." means precision 0.
    long value = 0;
    while (i < text.size() && isASCIIDigit(text[i])) {
        value = std::min<long>(value * 10 + (text[i] - '0'), 1 << 24);
        ++i;
    }
    return static_cast<int>(value);
}

void pad(StringBuilder& out, const String& text, const Spec& spec)
{
    int width = std::min(spec.width, maximumWidth);
    // A text as long as the width or longer gives no positive padding, so neither loop runs. The
    // "0" flag is not consulted here.
    int padding = width > 0 ? width - static_cast<int>(text.length()) : 0;
    bool left = spec.flags.find('-') != std::string::npos;
    if (!left)
        for (int i = 0; i < padding; ++i)
            out.append(u' ');
    out.append(text);
    if (left)
        for (int i = 0; i < padding; ++i)
            out.append(u' ');
}

std::string cSpec(const Spec& spec, const char* length, char conversion)
{
    // Flags "-", width 8, length "ll" and conversion 'd' give "%-8lld". Parts that were not
    // written are left out so that snprintf applies its own defaults.
    std::string result = "%" + spec.flags;
    if (spec.width >= 0)
        result += std::to_string(std::min(spec.width, maximumWidth));
    if (spec.precision >= 0)
        result += "." + std::to_string(std::min(spec.precision, maximumPrecision));
    result += length;
    result += conversion;
    return result;
}

template<typename T>
String printC(const std::string& format, T value)
{
    // Sized from both caps plus slack for sign, prefix and digits. snprintf returns the length it
    // wanted, so the result is clipped to what the buffer holds.
    std::vector<char> buffer(maximumWidth + maximumPrecision + 400);
    int written = std::snprintf(buffer.data(), buffer.size(), format.c_str(), value);
    if (written < 0)
        return String::empty();
    return String(std::string_view(buffer.data(), std::min<size_t>(written, buffer.size() - 1)));
}

NumberText::DoubleFormat doubleFormat(const Spec& spec)
{
    auto has = [&](char flag) { return spec.flags.find(flag) != std::string::npos; };
    NumberText::DoubleFormat format;
    format.conversion = static_cast<char>(spec.conversion);
    format.leftAlign = has('-');
    format.plus = has('+');
    format.space = has(' ');
    format.alternate = has('#');
    format.zeroPad = has('0');
    format.width = std::min(spec.width, maximumWidth);
    format.precision = std::min(spec.precision, maximumPrecision);
    return format;
}

// Narrows the 64-bit value as a C argument of the written length would be: 300 under "%hhd"
// becomes 44, and 4294967297 under plain "%d" becomes 1. Other lengths keep all 64 bits.
int64_t signedArgument(const Value& value, const std::string& length)
{
    int64_t raw = value.longLongValue();
    if (length == "hh")
        return static_cast<signed char>(raw);
    if (length == "h")
        return static_cast<int16_t>(raw);
    if (length.empty())
        return static_cast<int32_t>(raw);
    return raw;
}

// The cut to size must come before the widening to unsigned long long: -1 under "%u" prints
// 4294967295, whereas uncut it would print 18446744073709551615.
uint64_t unsignedArgument(const Value& value, const std::string& length)
{
    uint64_t raw = static_cast<uint64_t>(value.longLongValue());
    if (length == "hh")
        return static_cast<unsigned char>(raw);
    if (length == "h")
        return static_cast<uint16_t>(raw);
    if (length.empty())
        return static_cast<uint32_t>(raw);
    return raw;
}

String textArgument(const Value& value)
{
    if (value.isNil())
        return "(null)";
    return value.isString() ? value.string() : value.description();
}

} // namespace

String format(const String& formatText, std::span<const Value> arguments)
{
    auto text = formatText.view();
    StringBuilder out;
    out.reserve(text.size() + 16);
    ArgumentCursor cursor(arguments);
    size_t i = 0;
    while (i < text.size()) {
        char16_t unit = text[i];
        if (unit != '%') {
            size_t next = text.find(u'%', i);
            if (next == std::u16string_view::npos)
                next = text.size();
            out.append(text.substr(i, next - i));
            i = next;
            continue;
        }
        size_t start = i++;
        if (i >= text.size()) {
            out.append(u'%');
            break;
        }
        Spec spec;
        // Positional argument: digits followed by "$".
        int position = -1;
        {
            // These digits may turn out to be a width, so they are read through a copy of i. In
            // "%2$@" the "$" confirms index 1; in "%10d" the width step reads the 10 again.
            size_t probe = i;
            int number = readNumber(text, probe);
            if (probe > i && probe < text.size() && text[probe] == '$') {
                position = number - 1;
                i = probe + 1;
            }
        }
        while (i < text.size() && (text[i] == '-' || text[i] == '+' || text[i] == ' ' || text[i] == '#' || text[i] == '0' || text[i] == '\'')) {
            if (text[i] != '\'')
                spec.flags.push_back(static_cast<char>(text[i]));
            ++i;
        }
        if (i < text.size() && text[i] == '*') {
            ++i;
            // Taken from the cursor before the value itself. As in C, a negative width means left
            // alignment: -8 acts as "-" with width 8.
            int width = static_cast<int>(cursor.next().longLongValue());
            if (width < 0) {
                spec.flags.push_back('-');
                width = -width;
            }
            spec.width = width;
        } else if (i < text.size() && isASCIIDigit(text[i])) {
            spec.width = readNumber(text, i);
        }
        if (i < text.size() && text[i] == '.') {
            ++i;
            if (i < text.size() && text[i] == '*') {
                ++i;
                spec.precision = std::max(0, static_cast<int>(cursor.next().longLongValue()));
            } else {
                spec.precision = readNumber(text, i);
            }
        }
        while (i < text.size() && (text[i] == 'h' || text[i] == 'l' || text[i] == 'q' || text[i] == 'L' || text[i] == 'z' || text[i] == 't' || text[i] == 'j')) {
            spec.length.push_back(static_cast<char>(text[i]));
            ++i;
        }
        if (i >= text.size()) {
            out.append(text.substr(start));
            break;
        }
        spec.conversion = text[i++];
        // A lambda, so that an argument is taken only by the conversions that call it: "%%" and
        // unknown letters consume none. A positional read leaves the cursor alone, so "%2$@ %@"
        // with a and b gives "b a".
        auto argument = [&]() { return position >= 0 ? cursor.at(position) : cursor.next(); };
        switch (spec.conversion) {
        case '%':
            out.append(u'%');
            break;
        case '@':
        case 'S': {
            String value = textArgument(argument());
            // Cutting comes before padding: "%5.3@" with "abcdef" gives two spaces and "abc".
            if (spec.precision >= 0 && static_cast<size_t>(spec.precision) < value.length())
                value = value.substring(0, spec.precision);
            pad(out, value, spec);
            break;
        }
        case 's': {
            Value value = argument();
            String textValue = value.isNil() ? String("(null)") : textArgument(value);
            if (spec.precision >= 0 && static_cast<size_t>(spec.precision) < textValue.length())
                textValue = textValue.substring(0, spec.precision);
            pad(out, textValue, spec);
            break;
        }
        case 'd':
        case 'i':
            out.append(printC(cSpec(spec, "ll", 'd'), static_cast<long long>(signedArgument(argument(), spec.length))));
            break;
        case 'u':
        case 'o':
        case 'x':
        case 'X':
            out.append(printC(cSpec(spec, "ll", static_cast<char>(spec.conversion)),
                static_cast<unsigned long long>(unsignedArgument(argument(), spec.length))));
            break;
        case 'D':
            out.append(printC(cSpec(spec, "ll", 'd'), static_cast<long long>(argument().longLongValue())));
            break;
        case 'U':
            out.append(printC(cSpec(spec, "ll", 'u'), static_cast<unsigned long long>(argument().longLongValue())));
            break;
        case 'O':
            out.append(printC(cSpec(spec, "ll", 'o'), static_cast<unsigned long long>(argument().longLongValue())));
            break;
        case 'c':
        case 'C': {
            int64_t code = argument().longLongValue();
            StringBuilder one;
            // 'c' keeps the low eight bits as a code point; for 'C' the mask keeps the result at
            // or below 0x10FFFF, the last Unicode code point.
            one.appendCodePoint(spec.conversion == 'c' ? static_cast<unsigned char>(code) : static_cast<char32_t>(code & 0x10FFFF));
            pad(out, one.toString(), spec);
            break;
        }
        case 'e':
        case 'E':
        case 'f':
        case 'F':
        case 'g':
        case 'G':
        case 'a':
        case 'A':
            out.append(String(NumberText::formatDouble(argument().doubleValue(), doubleFormat(spec))));
            break;
        case 'p': {
            Spec pointer = spec;
            out.append(u"0x");
            out.append(printC(cSpec(pointer, "ll", 'x'), static_cast<unsigned long long>(argument().longLongValue())));
            break;
        }
        default:
            // Not a conversion: keep the text as written.
            out.append(text.substr(start, i - start));
            break;
        }
    }
    return out.toString();
}

String format(const String& formatText, std::initializer_list<Value> arguments)
{
    // The span points into the list's own array, which lives until the caller's full expression
    // ends.
    return format(formatText, std::span<const Value>(arguments.begin(), arguments.size()));
}

} // namespace Orvex
