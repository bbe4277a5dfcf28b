/*
 * Converts between numbers and text with from_chars and to_chars, which ignore the process locale.
 * Reading goes through one parse() template that deals with white space, sign and "0x" itself and
 * leaves the digits to from_chars. Writing a double has two paths: formatDouble() lets digits()
 * produce the magnitude and then adds sign and padding, while decimalText() takes the figures and
 * exponent of the scientific form and lays them out again. The functions share no state.
 */
#include "runtime/NumberText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>

namespace Orvex::NumberText {

namespace {

bool isSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Whether a number that is out of range is so because it is too large rather than too small: the
// position of its first significant digit plus its exponent says which side it is on.
bool isTooLarge(std::string_view number, bool hexadecimal)
{
    char exponentMark = hexadecimal ? 'p' : 'e';
    long long integerDigits = 0;
    long long leadingFractionZeros = 0;
    bool inFraction = false;
    bool significant = false;
    size_t i = 0;
    for (; i < number.size() && (number[i] | 0x20) != exponentMark; ++i) {
        if (number[i] == '.') {
            inFraction = true;
        } else if (!inFraction) {
            // Leading zeros do not count, so "00123" has three integer digits; for "0.001" the two
            // zeros after the point are counted instead.
            significant |= number[i] != '0';
            integerDigits += significant;
        } else if (!significant) {
            significant = number[i] != '0';
            leadingFractionZeros += !significant;
        }
    }
    long long exponent = 0;
    bool negativeExponent = false;
    if (++i < number.size() && (number[i] == '+' || number[i] == '-'))
        negativeExponent = number[i++] == '-';
    // Saturates so that an absurdly long exponent cannot overflow.
    for (; i < number.size() && isDigit(number[i]); ++i)
        exponent = std::min(exponent * 10 + (number[i] - '0'), 1000000000LL);
    long long magnitude = integerDigits ? integerDigits : -leadingFractionZeros;
    // For "1e400" this is 1 + 400, above zero and so too large; for "0.001e-400" it is -2 - 400,
    // too small. A hexadecimal digit is worth four binary places, and "p" exponents count in
    // powers of two, hence the factor 4.
    return magnitude * (hexadecimal ? 4 : 1) + (negativeExponent ? -exponent : exponent) > 0;
}

template<typename Number>
Number parse(std::string_view text, size_t* consumed)
{
    if (consumed)
        *consumed = 0;
    size_t i = 0;
    while (i < text.size() && isSpace(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    const char* begin = text.data() + i;
    const char* end = text.data() + text.size();
    // from_chars takes a minus sign of its own, which would accept "--1".
    if (begin == end || *begin == '-')
        return 0;
    Number value = 0;
    // from_chars does not accept the "0x" prefix, so it is recognised here and skipped. At least
    // one character must follow it; a bare "0x" takes the decimal path and consumes just the "0".
    bool hexadecimal = end - begin > 2 && begin[0] == '0' && (begin[1] | 0x20) == 'x';
    std::from_chars_result result { begin, std::errc::invalid_argument };
    if (hexadecimal)
        result = std::from_chars(begin + 2, end, value, std::chars_format::hex);
    // "0x" without hexadecimal digits is the number 0 followed by other text.
    if (!hexadecimal || result.ec == std::errc::invalid_argument) {
        hexadecimal = false;
        result = std::from_chars(begin, end, value);
    }
    if (result.ec == std::errc::invalid_argument)
        return 0;
    if (result.ec == std::errc::result_out_of_range) {
        // from_chars leaves value untouched when out of range but still moves ptr past the number,
        // so the stretch it covered can be examined to choose infinity or zero.
        std::string_view number(hexadecimal ? begin + 2 : begin, result.ptr - (hexadecimal ? begin + 2 : begin));
        value = isTooLarge(number, hexadecimal) ? std::numeric_limits<Number>::infinity() : 0;
    }
    // Counted from the start of text, so white space and sign are included: two blanks followed by
    // "-1.5kg" give 6.
    if (consumed)
        *consumed = result.ptr - text.data();
    // Negating last lets "-0" read as negative zero.
    return negative ? -value : value;
}

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

// The digits of a finite, non-negative value for the conversion, before signs and padding.
std::string digits(double value, char conversion, int precision, bool alternate)
{
    // The largest double has 309 digits before the point, so 400 beyond the precision also covers
    // point and exponent.
    std::string out(static_cast<size_t>(std::max(precision, 0)) + 400, '\0');
    char* first = out.data();
    char* last = out.data() + out.size();
    auto written = [&](std::to_chars_result result) { return std::string(first, result.ptr); };
    // The "#" flag demands a decimal point even with no digits after it: "5e+00" becomes "5.e+00",
    // the point going before the exponent mark.
    auto ensurePoint = [](std::string text, char exponentMark) {
        if (text.find('.') != std::string::npos)
            return text;
        size_t mark = text.find(exponentMark);
        text.insert(mark == std::string::npos ? text.size() : mark, 1, '.');
        return text;
    };
    switch (conversion) {
    case 'f': {
        std::string text = written(std::to_chars(first, last, value, std::chars_format::fixed, precision < 0 ? 6 : precision));
        return alternate ? ensurePoint(text, 'e') : text;
    }
    case 'e': {
        std::string text = written(std::to_chars(first, last, value, std::chars_format::scientific, precision < 0 ? 6 : precision));
        return alternate ? ensurePoint(text, 'e') : text;
    }
    case 'g': {
        int significant = precision < 0 ? 6 : std::max(precision, 1);
        if (!alternate)
            return written(std::to_chars(first, last, value, std::chars_format::general, significant));
        // The alternate form keeps trailing zeros: choose the style as %g does, from the exponent that
        // the scientific style would show.
        std::string scientific = written(std::to_chars(first, last, value, std::chars_format::scientific, significant - 1));
        int exponent = std::stoi(scientific.substr(scientific.find('e') + 1));
        // With six significant digits, 100 is "1.00000e+02" in scientific form; exponent 2 selects
        // the fixed style with 6 - 1 - 2 = 3 decimals, giving "100.000".
        std::string text = significant > exponent && exponent >= -4
            ? written(std::to_chars(first, last, value, std::chars_format::fixed, significant - 1 - exponent))
            : scientific;
        return ensurePoint(text, 'e');
    }
    default: {
        std::string text = "0x"
            + (precision < 0 ? written(std::to_chars(first, last, value, std::chars_format::hex))
                             : written(std::to_chars(first, last, value, std::chars_format::hex, precision)));
        return alternate ? ensurePoint(text, 'p') : text;
    }
    }
}

} // namespace

std::string decimalText(double value, int significant)
{
    if (std::isnan(value))
        return "nan";
    if (std::isinf(value))
        return value < 0 ? "-inf" : "inf";
    // Whole numbers under 10^15 are their digits, as the scientific form below would give them; they are
    // the usual case (counts, indexes, sums) and spared its string work. Negative zero keeps its sign below.
    if (significant <= 0 && std::abs(value) < 1e15 && value == std::trunc(value) && (value != 0 || !std::signbit(value))) {
        char digits[24];
        auto end = std::to_chars(digits, digits + sizeof digits, static_cast<int64_t>(value)).ptr;
        return std::string(digits, end);
    }
    // Sign, 40 figures, point and an exponent such as "e-308" come to 47 characters, so 64 is
    // enough.
    char buffer[64];
    auto written = significant > 0
        ? std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, std::min(significant, 40) - 1)
        : std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    std::string_view scientific(buffer, written.ptr);
    bool negative = scientific.starts_with('-');
    if (negative)
        scientific.remove_prefix(1);
    size_t mark = scientific.find('e');
    // Only the significant figures remain: 1500 to four digits is "1.500e+03", which leaves "15"
    // and exponent 3.
    std::string figures;
    for (char c : scientific.substr(0, mark)) {
        if (c != '.')
            figures += c;
    }
    while (figures.size() > 1 && figures.back() == '0')
        figures.pop_back();
    int exponent = std::stoi(std::string(scientific.substr(mark + 1)));
    std::string text = negative ? "-" : "";
    if (figures == "0") {
        text += "0";
    } else if (exponent < -4 || exponent >= 17) {
        text += figures.substr(0, 1);
        if (figures.size() > 1)
            text += "." + figures.substr(1);
        char tail[16];
        std::snprintf(tail, sizeof tail, "e%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
        text += tail;
    } else if (exponent < 0) {
        // 0.00012 has figures "12" and exponent -4, so three zeros go between the point and the
        // figures.
        text += "0." + std::string(static_cast<size_t>(-exponent - 1), '0') + figures;
    } else {
        // One more digit than the exponent stands before the point: "125" with exponent 1 gives
        // "12.5", while "15" with exponent 3 is filled up to "1500".
        size_t whole = static_cast<size_t>(exponent) + 1;
        if (figures.size() <= whole)
            text += figures + std::string(whole - figures.size(), '0');
        else
            text += figures.substr(0, whole) + "." + figures.substr(whole);
    }
    return text;
}

double parseDouble(std::string_view text, size_t* consumed) { return parse<double>(text, consumed); }

float parseFloat(std::string_view text, size_t* consumed) { return parse<float>(text, consumed); }

std::string formatDouble(double value, const DoubleFormat& format)
{
    // Setting bit 0x20 lowers an ASCII letter, so digits() sees only small letters, and the text
    // of a capital conversion is raised again afterwards.
    char conversion = static_cast<char>(format.conversion | 0x20);
    bool isUpper = format.conversion != conversion;
    bool finite = std::isfinite(value);
    std::string body = std::isnan(value) ? "nan"
        : !finite                        ? "inf"
                                         : digits(std::fabs(value), conversion, format.precision, format.alternate);
    if (isUpper) {
        for (char& c : body)
            c = upper(c);
    }
    // Read from the sign bit rather than by comparison, so negative zero also gets its "-".
    std::string sign = std::signbit(value) ? "-" : format.plus ? "+" : format.space ? " " : "";
    size_t width = format.width > 0 ? static_cast<size_t>(format.width) : 0;
    size_t length = sign.size() + body.size();
    if (length >= width)
        return sign + body;
    std::string padding(width - length, ' ');
    if (format.leftAlign)
        return sign + body + padding;
    // Infinity and NaN are padded with blanks even under the "0" flag. For -1.5 with width 8 and
    // precision 2 the body "1.50" needs three zeros, giving "-0001.50".
    if (format.zeroPad && finite) {
        // Zeros go after the sign and after the "0x" of the hexadecimal form.
        size_t prefix = conversion == 'a' ? 2 : 0;
        return sign + body.substr(0, prefix) + std::string(padding.size(), '0') + body.substr(prefix);
    }
    return padding + sign + body;
}

std::optional<int64_t> exactInteger(std::u16string_view units)
{
    bool negative = !units.empty() && units.front() == u'-';
    auto digits = units.substr(negative ? 1 : 0);
    // Ten digits at most keep value far inside int64_t, so the loop needs no overflow check. "0"
    // passes, while "", "-", "007" and "-0" are refused.
    if (digits.empty() || digits.size() > 10 || (digits.front() == u'0' && (digits.size() > 1 || negative)))
        return std::nullopt;
    int64_t value = 0;
    for (char16_t unit : digits) {
        if (unit < u'0' || unit > u'9')
            return std::nullopt;
        value = value * 10 + (unit - u'0');
    }
    return negative ? -value : value;
}

} // namespace Orvex::NumberText
