// The phone number module: the one place that speaks to libphonenumber (text/PhoneNumberModule.h).
#include "text/PhoneNumberModule.h"
#include <phonenumbers/phonenumbermatch.h>
#include <phonenumbers/phonenumbermatcher.h>
#include <phonenumbers/phonenumberutil.h>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>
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

// Asks the library about the windows of one text. What it finds in a window depends on the window's
// text alone (the matcher sees nothing else), and a text names the same numbers again and again
// (signatures, quoted mail, lists, tables), while the library's parse of one candidate costs tens of
// microseconds of regular expressions: so each distinct window is asked once, and its answer, as
// offsets into the window, is kept for the rest of the text.
class WindowMatcher final {
public:
    explicit WindowMatcher(const char* region)
        : m_region(region ? region : "US")
    {
    }

    // Adds the numbers that start within [start, runEnd) of the window [start, end).
    void match(std::u16string_view text, size_t start, size_t runEnd, size_t end, std::vector<PhoneNumberModule::Span>& out)
    {
        std::u16string_view window = text.substr(start, end - start);
        auto known = m_answers.find(window);
        if (known == m_answers.end()) {
            if (m_answers.size() >= maximumAnswers)
                m_answers.clear();
            known = m_answers.emplace(std::u16string(window), ask(window, runEnd - start)).first;
        }
        for (const auto& span : known->second)
            out.push_back({ start + span.location, span.length });
    }

private:
    // Bounds what one text holding ever new numbers keeps.
    static constexpr size_t maximumAnswers = 4096;

    std::vector<PhoneNumberModule::Span> ask(std::u16string_view window, size_t runEnd)
    {
        using namespace i18n::phonenumbers;
        m_utf8.clear();
        m_unitOfByte.clear();
        for (size_t index = 0; index < window.size();)
            appendUTF8(m_utf8, m_unitOfByte, window, index);
        m_unitOfByte.push_back(window.size());
        std::vector<PhoneNumberModule::Span> found;
        PhoneNumberMatcher matcher(*PhoneNumberUtil::GetInstance(), m_utf8, m_region, PhoneNumberMatcher::POSSIBLE, 1 << 20);
        PhoneNumberMatch match;
        while (matcher.HasNext() && matcher.Next(&match)) {
            size_t first = size_t(match.start());
            size_t last = first + size_t(match.length());
            if (last >= m_unitOfByte.size())
                continue;
            size_t location = m_unitOfByte[first];
            if (location >= runEnd)
                break;
            found.push_back({ location, m_unitOfByte[last] - location });
        }
        return found;
    }

    struct WindowHash {
        using is_transparent = void;
        size_t operator()(std::u16string_view window) const { return std::hash<std::u16string_view>()(window); }
    };
    std::string m_region;
    std::string m_utf8;
    std::vector<size_t> m_unitOfByte;
    std::unordered_map<std::u16string, std::vector<PhoneNumberModule::Span>, WindowHash, std::equal_to<>> m_answers;
};

std::vector<PhoneNumberModule::Span> findPhoneNumbers(std::u16string_view text, const char* region)
{
    std::vector<PhoneNumberModule::Span> found;
    WindowMatcher matcher(region);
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
            matcher.match(text, i, end, windowEnd, found);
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
