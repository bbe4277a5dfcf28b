// The phone number module: the one place that speaks to libphonenumber (text/PhoneNumberModule.h).
#include "text/PhoneNumberModule.h"
#include <phonenumbers/phonenumbermatch.h>
#include <phonenumbers/phonenumbermatcher.h>
#include <phonenumbers/phonenumberutil.h>
#include <string>
#include <unicode/uchar.h>
#include <unicode/utf16.h>

namespace Orvex {

namespace {

// The matcher parses every run of digits it meets, which costs microseconds each, and its regular
// expressions copy the rest of the text at every step. It is therefore given only the runs that may
// hold a number: digits with the blanks and punctuation that group them, seven digits at least.
bool isDigitUnit(char16_t unit)
{
    return u_isdigit(unit);
}

bool isGroupingUnit(char16_t unit)
{
    switch (unit) {
    case ' ':
    case '\t':
    case 0x00A0:
    case '-':
    case '.':
    case '(':
    case ')':
    case '[':
    case ']':
    case '/':
    case '~':
    case '+':
    case 0x2010:
    case 0x2011:
    case 0x2012:
    case 0x2013:
    case 0x2014:
    case 0x2015:
    case 0x2212:
    case 0x3000:
    case 0xFF0D:
    case 0xFF08:
    case 0xFF09:
    case 0xFF0B:
        return true;
    default:
        return false;
    }
}

constexpr size_t minimumDigits = 7;
// What follows a run and still belongs to its number or decides whether it is one: an extension
// ("ext. 12"), a time's ":30".
constexpr size_t trailingContext = 12;

bool isLineBreak(char16_t unit)
{
    return unit == '\n' || unit == '\r' || unit == 0x2028 || unit == 0x2029;
}

void appendUTF8(std::string& out, std::vector<size_t>& unitOfByte, std::u16string_view text, size_t& index)
{
    UChar32 c;
    size_t start = index;
    U16_NEXT(text.data(), index, text.size(), c);
    if (U_IS_SURROGATE(c))
        c = 0xFFFD;
    char bytes[4];
    size_t count = 0;
    if (c < 0x80) {
        bytes[count++] = char(c);
    } else if (c < 0x800) {
        bytes[count++] = char(0xC0 | (c >> 6));
        bytes[count++] = char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        bytes[count++] = char(0xE0 | (c >> 12));
        bytes[count++] = char(0x80 | ((c >> 6) & 0x3F));
        bytes[count++] = char(0x80 | (c & 0x3F));
    } else {
        bytes[count++] = char(0xF0 | (c >> 18));
        bytes[count++] = char(0x80 | ((c >> 12) & 0x3F));
        bytes[count++] = char(0x80 | ((c >> 6) & 0x3F));
        bytes[count++] = char(0x80 | (c & 0x3F));
    }
    out.append(bytes, count);
    for (size_t i = 0; i < count; ++i)
        unitOfByte.push_back(start);
}

void matchWindow(std::u16string_view text, size_t start, size_t runEnd, size_t end, const std::string& region, std::vector<PhoneNumberModule::Span>& out)
{
    using namespace i18n::phonenumbers;
    std::string utf8;
    std::vector<size_t> unitOfByte;
    for (size_t index = start; index < end;)
        appendUTF8(utf8, unitOfByte, text, index);
    unitOfByte.push_back(end);
    PhoneNumberMatcher matcher(*PhoneNumberUtil::GetInstance(), utf8, region, PhoneNumberMatcher::POSSIBLE, 1 << 20);
    PhoneNumberMatch match;
    while (matcher.HasNext() && matcher.Next(&match)) {
        size_t first = size_t(match.start());
        size_t last = first + size_t(match.length());
        if (last >= unitOfByte.size())
            continue;
        size_t location = unitOfByte[first];
        if (location >= runEnd)
            break;
        out.push_back({ location, unitOfByte[last] - location });
    }
}

std::vector<PhoneNumberModule::Span> findPhoneNumbers(std::u16string_view text, const char* region)
{
    std::vector<PhoneNumberModule::Span> found;
    std::string regionCode = region ? region : "US";
    size_t i = 0;
    while (i < text.size()) {
        char16_t unit = text[i];
        bool opens = isDigitUnit(unit) || ((unit == '+' || unit == '(' || unit == 0xFF0B) && i + 1 < text.size() && isDigitUnit(text[i + 1]));
        if (!opens) {
            ++i;
            continue;
        }
        size_t end = i;
        size_t digits = 0;
        while (end < text.size() && (isDigitUnit(text[end]) || isGroupingUnit(text[end]))) {
            digits += isDigitUnit(text[end]) ? 1 : 0;
            ++end;
        }
        if (digits >= minimumDigits) {
            size_t windowEnd = end;
            while (windowEnd < text.size() && windowEnd - end < trailingContext && !isLineBreak(text[windowEnd]))
                ++windowEnd;
            if (windowEnd < text.size() && U16_IS_LEAD(text[windowEnd - 1]))
                ++windowEnd;
            matchWindow(text, i, end, windowEnd, regionCode, found);
        }
        i = end;
    }
    return found;
}

} // namespace

} // namespace Orvex

extern "C" __attribute__((visibility("default"))) const Orvex::PhoneNumberModule* orvexPhoneNumberModule()
{
    static const Orvex::PhoneNumberModule module { Orvex::PhoneNumberModule::description.version, Orvex::findPhoneNumbers };
    return &module;
}
