/*
 * Prints numbers through printf-style formats and turns seconds into clock text or whole units. A
 * format is parsed into a Conversion, rebuilt as a C specification or a DoubleFormat, printed, and
 * set back between the literal text around it. A format without exactly one accepted conversion
 * falls back to the number's description, so the caller's text is never handed to snprintf itself.
 * The time, rounding and absolute-value helpers are also offered as NSNumber properties through a
 * category added during static initialisation.
 */
#include "utilities/NSNumberExtended.h"

#include "runtime/ClassInfo.h"
#include "runtime/Format.h"
#include "runtime/Log.h"
#include "runtime/NumberText.h"
#include <climits>
#include <cmath>
#include <cstdio>
#include <string>

using namespace Orvex;

namespace NSNumberExtended {

namespace {

// The same bounds as the runtime's formatter: a user's "%999999999d" prints 4096 wide at most.
constexpr int maximumWidth = 4096;
// Digits after the point are capped separately from the width, so "%.5000f" asks for 1024 places.
constexpr int maximumPrecision = 1024;

// Decides which reading of the number is printed: Integer goes through longLongValue, Double
// through doubleValue. None is the state before a conversion letter has been accepted.
enum class Kind { None, Integer, Double };

// One parsed conversion. start and end are offsets into the format with end exclusive, so the
// literal text is everything before start and everything from end on. In "Total %.2f" start is 6
// and end is 10.
struct Conversion {
    size_t start = 0;
    size_t end = 0;
    bool leftAlign = false;
    bool plus = false;
    bool space = false;
    bool alternate = false;
    bool zeroPad = false;
    // -1 means not given, for the width and the precision alike. A precision of 0 differs from
    // none: "%.0f" prints no decimals, while "%f" prints six.
    int width = -1;
    int precision = -1;
    // How many low bits of the integer are shown; unused for doubles.
    int integerBits = 32;
    char letter = 0;
    Kind kind = Kind::None;
    // "%%" pairs of the literal text before and after the conversion.
    bool escapesBefore = false;
    bool escapesAfter = false;
};

bool isDigit(char16_t unit)
{
    return unit >= '0' && unit <= '9';
}

// Reads digits from text[i] on and leaves i at the first unit that is not a digit. Capping at each
// step keeps the product small however many digits follow: with a cap of 4096, "99999" goes 9, 99,
// 999, 4096, 4096. With no digits it returns 0, which is how "%.f" comes to mean precision 0.
int readCapped(std::u16string_view text, size_t& i, int cap)
{
    int value = 0;
    while (i < text.size() && isDigit(text[i])) {
        value = std::min(value * 10 + (text[i] - '0'), cap);
        ++i;
    }
    return value;
}

// Reads the conversion that starts at text[i] == '%'. False when it is not one this formatter accepts.
bool readConversion(std::u16string_view text, size_t i, Conversion& conversion)
{
    conversion.start = i++;
    // Flags may come in any order and repeat. A zero here is a flag, so in "%08x" the 0 sets
    // zeroPad and the 8 ends the loop and is read as the width.
    for (; i < text.size(); ++i) {
        char16_t unit = text[i];
        if (unit == '-')
            conversion.leftAlign = true;
        else if (unit == '+')
            conversion.plus = true;
        else if (unit == ' ')
            conversion.space = true;
        else if (unit == '#')
            conversion.alternate = true;
        else if (unit == '0')
            conversion.zeroPad = true;
        else if (unit != '\'') // grouping: the C locale has none
            break;
    }
    if (i < text.size() && isDigit(text[i]))
        conversion.width = readCapped(text, i, maximumWidth);
    if (i < text.size() && text[i] == '.') {
        ++i;
        conversion.precision = readCapped(text, i, maximumPrecision);
    }
    // Length modifiers: none shows the low 32 bits of an integer, h and hh fewer, the others all 64.
    size_t lengthStart = i;
    // At most two units are taken, so "ll" fits whole. A mixed pair such as "hl" is taken as well
    // and then rejected below.
    while (i < text.size() && i - lengthStart < 2
        && (text[i] == 'h' || text[i] == 'l' || text[i] == 'q' || text[i] == 'L' || text[i] == 'z' || text[i] == 't'
            || text[i] == 'j'))
        ++i;
    std::u16string_view length = text.substr(lengthStart, i - lengthStart);
    if (length.empty())
        conversion.integerBits = 32;
    else if (length == u"hh")
        conversion.integerBits = 8;
    else if (length == u"h")
        conversion.integerBits = 16;
    else if (length == u"l" || length == u"ll" || length == u"q" || length == u"L" || length == u"z" || length == u"t"
        || length == u"j")
        conversion.integerBits = 64;
    else
        return false;
    // The format ended before a conversion letter, as in "100%" or "%5".
    if (i >= text.size())
        return false;
    char16_t letter = text[i++];
    conversion.end = i;
    switch (letter) {
    case 'd':
    case 'i':
    case 'u':
    case 'o':
    case 'x':
    case 'X':
        conversion.kind = Kind::Integer;
        // "i" prints the same as "d"; folding them lets the caller test for a signed conversion by
        // one letter.
        conversion.letter = static_cast<char>(letter == 'i' ? 'd' : letter);
        return true;
    case 'D':
    case 'U':
    case 'O':
        // The platform's obsolete long forms.
        conversion.kind = Kind::Integer;
        conversion.integerBits = 64;
        // Lowercases the letter, so D, U and O become d, u and o; the 64 bits replace whatever a
        // length modifier chose.
        conversion.letter = static_cast<char>(letter - 'A' + 'a');
        return true;
    case 'f':
    case 'F':
    case 'e':
    case 'E':
    case 'g':
    case 'G':
    case 'a':
    case 'A':
        conversion.kind = Kind::Double;
        conversion.letter = static_cast<char>(letter);
        return true;
    default:
        return false;
    }
}

// Finds the one numeric conversion of the format; false for none, several, or one of another kind.
bool findSingleConversion(std::u16string_view text, Conversion& found)
{
    // When the result is false, found may be partly filled and must not be used.
    bool haveOne = false;
    size_t i = 0;
    while (true) {
        size_t percent = text.find(u'%', i);
        if (percent == std::u16string_view::npos)
            return haveOne;
        // An escaped percent is skipped as a pair. Noting on which side of the conversion it
        // stands lets appendLiteral copy a side without escapes in one go.
        if (percent + 1 < text.size() && text[percent + 1] == '%') {
            (haveOne ? found.escapesAfter : found.escapesBefore) = true;
            i = percent + 2;
            continue;
        }
        if (haveOne)
            return false;
        // A lone percent makes the whole format unusable: in "100% %d" the space reads as a flag
        // and the next "%" as an unknown letter.
        if (!readConversion(text, percent, found))
            return false;
        haveOne = true;
        // Resume after the conversion, so its own units are not searched again.
        i = found.end;
    }
}

// Rebuilds the specification from the parsed fields, with the capped width and precision and
// without the original length modifier: "%5hd" becomes "%5lld".
std::string cSpecification(const Conversion& conversion)
{
    std::string spec = "%";
    if (conversion.leftAlign)
        spec += '-';
    if (conversion.plus)
        spec += '+';
    if (conversion.space)
        spec += ' ';
    if (conversion.alternate)
        spec += '#';
    if (conversion.zeroPad)
        spec += '0';
    if (conversion.width >= 0)
        spec += std::to_string(conversion.width);
    if (conversion.precision >= 0)
        spec += '.' + std::to_string(conversion.precision);
    // Both integer branches of the caller pass a 64-bit long long, signed or unsigned, so the
    // length must be "ll" whatever the format said. The narrowing has been done on the value
    // instead.
    if (conversion.kind == Kind::Integer)
        spec += "ll";
    spec += conversion.letter;
    return spec;
}

// Prints into the stack buffer and turns to the heap string when the text does not fit. result
// points into one of the two, so both must outlive its use. T must match spec, as snprintf cannot
// check it.
template<typename T>
int printInto(std::string& heap, char* stack, size_t stackSize, const std::string& spec, T value, const char*& result)
{
    int written = std::snprintf(stack, stackSize, spec.c_str(), value);
    result = stack;
    // snprintf returns the length the full text needs, without the terminator, so a result equal
    // to the buffer size was already cut. "%600d" returns 600 for a 512-unit buffer, and the
    // second pass prints into 601.
    if (written >= 0 && static_cast<size_t>(written) >= stackSize) {
        heap.resize(static_cast<size_t>(written) + 1);
        written = std::snprintf(heap.data(), heap.size(), spec.c_str(), value);
        result = heap.data();
    }
    return written;
}

// Appends literal format text, turning each "%%" into "%".
void appendLiteral(std::u16string& out, std::u16string_view text, bool hasEscapes)
{
    if (!hasEscapes) {
        out.append(text);
        return;
    }
    size_t i = 0;
    while (i < text.size()) {
        size_t percent = text.find(u'%', i);
        if (percent == std::u16string_view::npos) {
            out.append(text.substr(i));
            return;
        }
        // Percent signs of literal text come in pairs here: the conversion was cut out.
        out.append(text.substr(i, percent + 1 - i));
        // Step over the second sign of the pair: "50%% of" is copied as "50%" and then " of".
        i = percent + 2;
    }
}

} // namespace

// Parses the format, prints the number by its conversion and joins the result with the literal
// text on both sides. The view used throughout points into format, which must stay alive during
// the call.
String descriptionWithFormat(const Value& number, const String& format)
{
    std::u16string_view text = format.view();
    Conversion conversion;
    if (!findSingleConversion(text, conversion))
        return number.description();

    std::string spec = cSpecification(conversion);
    char stack[512];
    std::string heap;
    const char* printed = nullptr;
    int written;
    if (conversion.kind == Kind::Integer) {
        int64_t raw = number.longLongValue();
        bool isSigned = conversion.letter == 'd';
        if (isSigned) {
            long long value = raw;
            // Narrowing keeps the low bits as C would: 4294967297 prints as 1 with "%d" but in
            // full with "%ld".
            if (conversion.integerBits == 32)
                value = static_cast<int32_t>(raw);
            else if (conversion.integerBits == 16)
                value = static_cast<int16_t>(raw);
            else if (conversion.integerBits == 8)
                value = static_cast<signed char>(raw);
            written = printInto(heap, stack, sizeof stack, spec, value, printed);
        } else {
            // The unsigned letters show a negative number by its bit pattern: -1 gives ffffffff
            // with "%x", sixteen f's with "%lx" and 255 with "%hhu".
            unsigned long long value = static_cast<uint64_t>(raw);
            if (conversion.integerBits == 32)
                value = static_cast<uint32_t>(raw);
            else if (conversion.integerBits == 16)
                value = static_cast<uint16_t>(raw);
            else if (conversion.integerBits == 8)
                value = static_cast<unsigned char>(raw);
            written = printInto(heap, stack, sizeof stack, spec, value, printed);
        }
    } else {
        NumberText::DoubleFormat format;
        format.conversion = conversion.letter;
        format.leftAlign = conversion.leftAlign;
        format.plus = conversion.plus;
        format.space = conversion.space;
        format.alternate = conversion.alternate;
        format.zeroPad = conversion.zeroPad;
        format.width = conversion.width;
        format.precision = conversion.precision;
        // Doubles go through the runtime's own formatter instead of snprintf. The text is kept in
        // heap, because printed points into it until the end of the function.
        heap = NumberText::formatDouble(number.doubleValue(), format);
        printed = heap.data();
        written = static_cast<int>(heap.size());
    }
    // snprintf reports a failure with a negative count, which must not reach the size arithmetic
    // below.
    if (written < 0) {
        Log::write("Exception occurred: %@, %@", { String("Unable to format number"), format });
        return number.description();
    }

    std::u16string out;
    out.reserve(text.size() + static_cast<size_t>(written));
    appendLiteral(out, text.substr(0, conversion.start), conversion.escapesBefore);
    // Goes by the count and not by a terminator, since heap also holds the terminator after a
    // second print. The cast keeps a byte above 127 from being sign-extended into a wrong code
    // unit.
    for (int i = 0; i < written; ++i)
        out.push_back(static_cast<unsigned char>(printed[i]));
    appendLiteral(out, text.substr(conversion.end), conversion.escapesAfter);
    return String(std::move(out));
}

// Rounds to whole seconds before splitting, so 59.6 becomes 00:01:00 and not 00:00:60. NaN counts
// as zero, and values beyond the 32-bit range are clamped, as converting them directly would be
// undefined.
String formatTimeInterval(double seconds, bool hideSeconds)
{
    double rounded = std::round(seconds);
    int64_t whole = 0;
    if (std::isnan(rounded))
        whole = 0;
    else if (rounded >= INT32_MAX)
        whole = INT32_MAX;
    else if (rounded <= INT32_MIN)
        whole = INT32_MIN;
    else
        whole = static_cast<int64_t>(rounded);
    // Negating in 64 bits lets INT32_MIN become 2147483648, which still fits the unsigned total.
    uint32_t total = static_cast<uint32_t>(whole < 0 ? -whole : whole);
    uint32_t hoursPart = total / 3600;
    uint32_t minutesPart = (total / 60) % 60;
    uint32_t secondsPart = total % 60;
    char buffer[48];
    if (hideSeconds) {
        if (secondsPart >= 30)
            ++minutesPart;
        // Rounding up can fill the hour: 3570 seconds is 59 minutes 30, so the minutes reach 60
        // and the result is "01:00".
        if (minutesPart == 60) {
            minutesPart = 0;
            ++hoursPart;
        }
        std::snprintf(buffer, sizeof buffer, "%02u:%02u", hoursPart, minutesPart);
    } else {
        std::snprintf(buffer, sizeof buffer, "%02u:%02u:%02u", hoursPart, minutesPart, secondsPart);
    }
    return String(buffer);
}

String formattedTimeInterval(const Value& number)
{
    return formatTimeInterval(number.doubleValue(), false);
}

String shortFormattedTimeInterval(const Value& number)
{
    return formatTimeInterval(number.doubleValue(), true);
}

// The total number of whole days. The three unit helpers each divide the full amount, so they are
// not parts of one clock reading: 90000 seconds is 1 day, 25 hours or 1500 minutes.
int64_t days(const Value& number)
{
    return number.longLongValue() / 86400;
}

int64_t hours(const Value& number)
{
    return number.longLongValue() / 3600;
}

int64_t minutes(const Value& number)
{
    return number.longLongValue() / 60;
}

int64_t roundedValue(const Value& number)
{
    // Integers skip the detour through double, which would lose low digits beyond 2 to the power
    // 53.
    if (number.isInteger())
        return number.longLongValue();
    double rounded = std::round(number.doubleValue());
    if (std::isnan(rounded))
        return 0;
    // The bound is 2 to the power 63, one above INT64_MAX, which a double cannot hold exactly.
    // Values from there on are clamped, because the cast below is undefined outside the range.
    if (rounded >= 9.2233720368547758e18)
        return INT64_MAX;
    if (rounded <= -9.2233720368547758e18)
        return INT64_MIN;
    return static_cast<int64_t>(rounded);
}

// Works in double, so a large integer can lose its lowest digits here, unlike in roundedValue.
double absoluteValue(const Value& number)
{
    return std::fabs(number.doubleValue());
}

namespace {

// Adds one computed property to NSNumber. The getter is a plain function pointer, so the lambdas
// passed in cannot capture anything, and the encoding must name the type the getter really
// returns.
void addNumberProperty(const char* name, const char* encoding, Value (*getter)(const Value&))
{
    PropertyInfo property;
    property.name = name;
    property.typeEncoding = encoding;
    property.getter = getter;
    Classes::NSNumber().addProperty(std::move(property));
}

// The names that expressions read on a number ("$(seconds.formattedTimeInterval)").
const bool s_propertiesRegisteredNSNumberExtended = ClassInfo::addCategory(&Classes::NSNumber, [](ClassInfo&) {
    addNumberProperty(
        "formattedTimeInterval", "@\"NSString\"", [](const Value& self) { return Value(formattedTimeInterval(self)); });
    addNumberProperty("shortFormattedTimeInterval", "@\"NSString\"",
        [](const Value& self) { return Value(shortFormattedTimeInterval(self)); });
    // "q" is the runtime's encoding for a signed 64-bit integer, "d" below for a double.
    addNumberProperty("days", "q", [](const Value& self) { return Value(days(self)); });
    addNumberProperty("hours", "q", [](const Value& self) { return Value(hours(self)); });
    addNumberProperty("minutes", "q", [](const Value& self) { return Value(minutes(self)); });
    addNumberProperty("roundedValue", "q", [](const Value& self) { return Value(roundedValue(self)); });
    addNumberProperty("absoluteValue", "d", [](const Value& self) { return Value(absoluteValue(self)); });
});

} // namespace

} // namespace NSNumberExtended
