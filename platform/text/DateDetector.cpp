#include "text/DateDetector.h"

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <optional>
#include <unicode/calendar.h>
#include <unicode/dtfmtsym.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/uchar.h>
#include <unordered_set>
#include <vector>

namespace Orvex {

namespace {

// Character tests with the ASCII range answered inline: the scan asks them for every code unit.
bool isBlankUnit(char16_t c)
{
    return c < 0x80 ? (c == ' ' || (c >= '\t' && c <= '\r')) : bool(u_isUWhiteSpace(c));
}
bool isDigitUnit(char16_t c)
{
    return c < 0x80 ? (c >= '0' && c <= '9') : bool(u_isdigit(c));
}
bool isAlphaUnit(char16_t c)
{
    return c < 0x80 ? ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) : bool(u_isalpha(c));
}
bool isAlnumUnit(char16_t c)
{
    return c < 0x80 ? ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) : bool(u_isalnum(c));
}

// Patterns that carry a date (some with a time as well), longest first where one is a prefix of another.
const char* const datePatterns[] = {
    "yyyy-MM-dd'T'HH:mm:ss.SSSXXX",
    "yyyy-MM-dd'T'HH:mm:ssXXX",
    "yyyy-MM-dd'T'HH:mm:ss",
    "yyyy-MM-dd'T'HH:mm",
    "yyyy-MM-dd HH:mm:ss",
    "yyyy-MM-dd HH:mm",
    "yyyy-MM-dd",
    "EEEE, MMMM d, yyyy",
    "EEE, MMM d, yyyy",
    "EEEE, d MMMM yyyy",
    "EEE, d MMM yyyy",
    "EEEE d MMMM yyyy",
    "EEE d MMM yyyy",
    "EEEE, MMMM d",
    "EEE, MMM d",
    "EEEE d MMMM",
    "EEE d MMM",
    "MMMM d, yyyy",
    "MMM d, yyyy",
    "MMMM d yyyy",
    "MMM d yyyy",
    "d MMMM yyyy",
    "d MMM yyyy",
    "d. MMMM yyyy",
    "MMMM d",
    "MMM d",
    "d MMMM",
    "d MMM",
    "d. MMMM",
};

const char* const timePatterns[] = {
    "h:mm:ss a",
    "h:mm a",
    "h:mma",
    "h a",
    "ha",
    "HH:mm:ss",
    "HH:mm",
};

// A format's pattern as a sequence of fields and literals, against which a position is checked before
// ICU is asked to parse there: every parse costs about a microsecond, and most positions in a text
// cannot start any date. The check only rules out what the strict parser cannot read: a number field
// reads a run of digits, a name field one of the names it accepts in any width and case, fields may be
// preceded by blanks, blanks in a literal need blanks in the text and its other characters the same
// character in any case (the strict parser takes no other punctuation for a literal's). A field it does
// not know, or number fields that abut, let the check pass from there on.
enum class FieldKind { Unknown, Number, Month, Weekday, Marker, Literal };

struct PatternElement {
    FieldKind kind { FieldKind::Unknown };
    std::u16string literal;
};

using FormatShape = std::vector<PatternElement>;

// Lower-cased names by their first code unit, each once.
class NameIndex {
public:
    void add(std::u16string name)
    {
        auto& list = m_lists[name[0] % bucketCount];
        if (std::find(list.begin(), list.end(), name) == list.end())
            list.push_back(std::move(name));
    }
    // The names that may start with `lowered`; the caller compares them whole.
    const std::vector<std::u16string>& candidates(char16_t lowered) const { return m_lists[lowered % bucketCount]; }

private:
    static constexpr size_t bucketCount = 64;
    std::array<std::vector<std::u16string>, bucketCount> m_lists;
};

struct Format {
    std::unique_ptr<icu::DateFormat> format;
    FormatShape shape;
};

struct Formats {
    std::vector<Format> dates;
    std::vector<Format> times;
    std::unordered_set<std::u16string> namePrefixes;
    // Lower-cased ASCII letters that begin a name prefix or a relative word: most words of a text begin
    // with none of them and are passed over without a lookup.
    std::array<bool, 128> namesStartWith {};
    // The ASCII texts of up to three units (asciiPrefixKey) that are a name prefix or begin a relative
    // word: a word start of ASCII letters is looked up here without making a text of it.
    std::unordered_set<uint32_t> asciiPrefixes;
    // Every width the parser accepts, lower-cased; abbreviations also without their final ".".
    NameIndex monthNames;
    NameIndex weekdayNames;
    NameIndex markerNames;
};

FieldKind fieldKind(char16_t letter, int32_t count)
{
    switch (letter) {
    case 'y':
    case 'Y':
    case 'u':
    case 'd':
    case 'D':
    case 'H':
    case 'h':
    case 'K':
    case 'k':
    case 'm':
    case 's':
    case 'S':
        return FieldKind::Number;
    case 'M':
    case 'L':
        return count <= 2 ? FieldKind::Number : FieldKind::Month;
    case 'E':
        return FieldKind::Weekday;
    case 'a':
        return FieldKind::Marker;
    default:
        return FieldKind::Unknown;
    }
}

bool isPatternLetter(char16_t c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

FormatShape shapeOf(const icu::DateFormat& format)
{
    FormatShape shape;
    auto* simple = dynamic_cast<const icu::SimpleDateFormat*>(&format);
    if (!simple)
        return { PatternElement {} };
    icu::UnicodeString text;
    simple->toPattern(text);
    std::u16string_view pattern(text.getBuffer(), size_t(text.length()));
    bool quoted = false;
    for (size_t index = 0; index < pattern.size();) {
        char16_t c = pattern[index];
        if (!quoted && isPatternLetter(c)) {
            size_t count = 0;
            while (index + count < pattern.size() && pattern[index + count] == c)
                ++count;
            shape.push_back({ fieldKind(c, int32_t(count)), {} });
            index += count;
            continue;
        }
        if (shape.empty() || shape.back().kind != FieldKind::Literal)
            shape.push_back({ FieldKind::Literal, {} });
        if (c == '\'') {
            if (index + 1 < pattern.size() && pattern[index + 1] == '\'') {
                shape.back().literal.push_back(c);
                index += 2;
                continue;
            }
            quoted = !quoted;
            ++index;
            continue;
        }
        shape.back().literal.push_back(c);
        ++index;
    }
    return shape;
}

void configure(icu::DateFormat& format)
{
    UErrorCode status = U_ZERO_ERROR;
    format.setLenient(false);
    format.setBooleanAttribute(UDAT_PARSE_ALLOW_NUMERIC, false, status);
}

void addPattern(std::vector<Format>& list, const char* pattern, const icu::Locale& locale)
{
    UErrorCode status = U_ZERO_ERROR;
    auto format = std::make_unique<icu::SimpleDateFormat>(icu::UnicodeString(pattern), locale, status);
    if (U_FAILURE(status))
        return;
    configure(*format);
    FormatShape shape = shapeOf(*format);
    list.push_back({ std::move(format), std::move(shape) });
}

void addStyle(std::vector<Format>& list, icu::DateFormat* format)
{
    if (!format)
        return;
    configure(*format);
    list.push_back({ std::unique_ptr<icu::DateFormat>(format), shapeOf(*format) });
}

void addNames(std::unordered_set<std::u16string>& prefixes, const icu::UnicodeString* names, int32_t count)
{
    for (int32_t i = 0; i < count; ++i) {
        icu::UnicodeString lower(names[i]);
        lower.toLower(icu::Locale::getRoot());
        if (lower.length() >= 3)
            prefixes.insert(std::u16string(lower.getBuffer(), 3));
        else if (lower.length() > 0)
            prefixes.insert(std::u16string(lower.getBuffer(), static_cast<size_t>(lower.length())));
    }
}

void addLowered(NameIndex& list, const icu::UnicodeString* names, int32_t count)
{
    for (int32_t i = 0; i < count; ++i) {
        icu::UnicodeString lower(names[i]);
        lower.toLower(icu::Locale::getRoot());
        if (lower.isEmpty())
            continue;
        std::u16string name(lower.getBuffer(), size_t(lower.length()));
        if (name.size() > 1 && name.back() == '.')
            list.add(name.substr(0, name.size() - 1));
        list.add(std::move(name));
    }
}

void addSymbolNames(Formats& formats, const icu::Locale& locale)
{
    UErrorCode status = U_ZERO_ERROR;
    icu::DateFormatSymbols symbols(locale, status);
    if (U_FAILURE(status))
        return;
    int32_t count = 0;
    const icu::UnicodeString* names = symbols.getMonths(count);
    addNames(formats.namePrefixes, names, count);
    names = symbols.getShortMonths(count);
    addNames(formats.namePrefixes, names, count);
    names = symbols.getWeekdays(count);
    addNames(formats.namePrefixes, names, count);
    names = symbols.getShortWeekdays(count);
    addNames(formats.namePrefixes, names, count);

    using Symbols = icu::DateFormatSymbols;
    for (auto context : { Symbols::FORMAT, Symbols::STANDALONE }) {
        for (auto width : { Symbols::WIDE, Symbols::ABBREVIATED }) {
            names = symbols.getMonths(count, context, width);
            addLowered(formats.monthNames, names, count);
        }
        for (auto width : { Symbols::WIDE, Symbols::ABBREVIATED, Symbols::SHORT, Symbols::NARROW }) {
            names = symbols.getWeekdays(count, context, width);
            addLowered(formats.weekdayNames, names, count);
        }
    }
    names = symbols.getAmPmStrings(count);
    addLowered(formats.markerNames, names, count);
    // The parser also takes a marker's first letter ("5 p").
    for (int32_t i = 0; i < count; ++i) {
        if (names[i].length() > 0)
            formats.markerNames.add(std::u16string(1, char16_t(u_tolower(names[i].charAt(0)))));
    }
}

// Up to three ASCII units and their count in one number; nothing for a longer or a non-ASCII text.
std::optional<uint32_t> asciiPrefixKey(std::u16string_view prefix)
{
    if (prefix.size() > 3)
        return std::nullopt;
    uint32_t key = uint32_t(prefix.size());
    for (char16_t unit : prefix) {
        if (unit >= 0x80)
            return std::nullopt;
        key = (key << 7) | unit;
    }
    return key;
}

struct RelativeWord {
    const char16_t* word;
    int dayOffset;
};
const RelativeWord relativeWords[] = { { u"today", 0 }, { u"tomorrow", 1 }, { u"yesterday", -1 } };

Formats& formatsFor(const icu::Locale& locale)
{
    // Formats are costly to make and not safe to share between threads: each thread keeps its own.
    thread_local std::map<std::string, std::unique_ptr<Formats>> cache;
    auto& slot = cache[locale.getName()];
    if (slot)
        return *slot;
    slot = std::make_unique<Formats>();
    Formats& formats = *slot;
    for (const char* pattern : datePatterns)
        addPattern(formats.dates, pattern, locale);
    for (auto style :
        { icu::DateFormat::kFull, icu::DateFormat::kLong, icu::DateFormat::kMedium, icu::DateFormat::kShort }) {
        addStyle(formats.dates, icu::DateFormat::createDateTimeInstance(style, icu::DateFormat::kShort, locale));
        addStyle(formats.dates, icu::DateFormat::createDateInstance(style, locale));
    }
    for (const char* pattern : timePatterns)
        addPattern(formats.times, pattern, locale);
    addStyle(formats.times, icu::DateFormat::createTimeInstance(icu::DateFormat::kMedium, locale));
    addStyle(formats.times, icu::DateFormat::createTimeInstance(icu::DateFormat::kShort, locale));

    addSymbolNames(formats, locale);
    addSymbolNames(formats, icu::Locale::getEnglish());
    for (const auto& prefix : formats.namePrefixes) {
        if (!prefix.empty() && prefix[0] < 0x80)
            formats.namesStartWith[prefix[0]] = true;
    }
    for (const auto& relative : relativeWords)
        formats.namesStartWith[relative.word[0]] = true;
    for (const auto& prefix : formats.namePrefixes) {
        if (auto key = asciiPrefixKey(prefix))
            formats.asciiPrefixes.insert(*key);
    }
    for (const auto& relative : relativeWords) {
        std::u16string_view word(relative.word);
        for (size_t length = 1; length <= std::min<size_t>(3, word.size()); ++length) {
            if (auto key = asciiPrefixKey(word.substr(0, length)))
                formats.asciiPrefixes.insert(*key);
        }
    }
    return formats;
}

bool isWordCharacter(char16_t c)
{
    return isAlnumUnit(c);
}


class Scanner {
public:
    Scanner(std::u16string_view text, Formats& formats, icu::Calendar& calendar, UDate now)
        : m_text(text)
        , m_string(false, text.data(), static_cast<int32_t>(text.size()))
        , m_formats(formats)
        , m_calendar(calendar)
        , m_now(now)
    {
    }

    std::optional<DateDetector::Match> firstMatch(size_t from = 0)
    {
        for (size_t i = from; i < m_text.size(); ++i) {
            if (i > 0 && isWordCharacter(m_text[i - 1]))
                continue;
            if (!isCandidate(i))
                continue;
            if (auto match = longestAt(i))
                return match;
        }
        return std::nullopt;
    }

private:
    bool isCandidate(size_t i)
    {
        char16_t c = m_text[i];
        if (isDigitUnit(c))
            return true;
        if (!isAlphaUnit(c))
            return false;
        if (c < 0x80 && !m_formats.namesStartWith[lowered(c)])
            return false;
        std::u16string_view start = m_text.substr(i, 3);
        if (std::all_of(start.begin(), start.end(), [](char16_t unit) { return unit < 0x80; })) {
            char16_t units[3];
            for (size_t k = 0; k < start.size(); ++k)
                units[k] = start[k] >= 'A' && start[k] <= 'Z' ? char16_t(start[k] + ('a' - 'A')) : start[k];
            return m_formats.asciiPrefixes.contains(*asciiPrefixKey(std::u16string_view(units, start.size())));
        }
        icu::UnicodeString word(m_string, static_cast<int32_t>(i), 3);
        word.toLower(icu::Locale::getRoot());
        std::u16string prefix(word.getBuffer(), static_cast<size_t>(word.length()));
        if (m_formats.namePrefixes.count(prefix))
            return true;
        for (const auto& relative : relativeWords) {
            if (std::u16string_view(relative.word).starts_with(prefix))
                return true;
        }
        return false;
    }

    static char16_t lowered(char16_t c) { return c < 0x80 ? char16_t(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c) : char16_t(u_tolower(c)); }

    // Whether the text at `position` starts with `name` (lower-cased), in any case.
    bool startsWith(size_t position, const std::u16string& name) const
    {
        if (position + name.size() > m_text.size())
            return false;
        for (size_t i = 0; i < name.size(); ++i) {
            char16_t c = m_text[position + i];
            if (c == name[i])
                continue;
            if (lowered(c) != name[i])
                return false;
        }
        return true;
    }

    const NameIndex* namesOf(FieldKind kind) const
    {
        switch (kind) {
        case FieldKind::Month:
            return &m_formats.monthNames;
        case FieldKind::Weekday:
            return &m_formats.weekdayNames;
        case FieldKind::Marker:
            return &m_formats.markerNames;
        default:
            return nullptr;
        }
    }

    // Where the names of a kind that stand at `position` end. Every format is checked at the same
    // positions, so the last answer for each kind is kept.
    const std::vector<size_t>& nameEndsAt(FieldKind kind, size_t position) const
    {
        auto& cached = m_nameEnds[kind == FieldKind::Month ? 0 : kind == FieldKind::Weekday ? 1 : 2];
        if (cached.position == position)
            return cached.ends;
        cached.position = position;
        cached.ends.clear();
        for (const auto& name : namesOf(kind)->candidates(lowered(m_text[position]))) {
            if (startsWith(position, name))
                cached.ends.push_back(position + name.size());
        }
        return cached.ends;
    }

    // Where a number field that may start at `position` ends (blanks, a sign and the digits read), or
    // 0. Every format that starts with a number asks at the same position, so the last answer is kept.
    size_t numberEndAt(size_t position) const
    {
        if (m_numberEnd.position == position)
            return m_numberEnd.end;
        m_numberEnd.position = position;
        size_t at = skipBlanks(position);
        if (at < m_text.size() && (m_text[at] == '-' || m_text[at] == '+'))
            ++at;
        if (at >= m_text.size() || !isDigitUnit(m_text[at])) {
            m_numberEnd.end = 0;
            return 0;
        }
        while (at < m_text.size() && isDigitUnit(m_text[at]))
            ++at;
        m_numberEnd.end = at;
        return at;
    }

    size_t skipBlanks(size_t position) const
    {
        while (position < m_text.size() && isBlankUnit(m_text[position]))
            ++position;
        return position;
    }

    // Where the literal ends when it stands at `position`, or nothing.
    std::optional<size_t> literalEnd(const std::u16string& literal, size_t position) const
    {
        size_t p = 0;
        while (p < literal.size()) {
            if (isBlankUnit(literal[p])) {
                while (p < literal.size() && isBlankUnit(literal[p]))
                    ++p;
                if (position >= m_text.size() || !isBlankUnit(m_text[position]))
                    return std::nullopt;
                position = skipBlanks(position);
                continue;
            }
            if (position >= m_text.size())
                return std::nullopt;
            char16_t c = m_text[position];
            char16_t wanted = literal[p];
            bool same = c == wanted || lowered(c) == lowered(wanted);
            if (!same)
                return std::nullopt;
            ++p;
            ++position;
        }
        return position;
    }

    static constexpr size_t anywhere = SIZE_MAX;

    // The furthest a parse with the format can read from `position`: 0 where it cannot succeed,
    // `anywhere` where the check cannot tell.
    size_t furthestEnd(const FormatShape& shape, size_t element, size_t position) const
    {
        if (element >= shape.size())
            return position;
        const PatternElement& part = shape[element];
        switch (part.kind) {
        case FieldKind::Unknown:
            return anywhere;
        case FieldKind::Literal: {
            auto end = literalEnd(part.literal, position);
            return end ? furthestEnd(shape, element + 1, *end) : 0;
        }
        case FieldKind::Number: {
            size_t end = numberEndAt(position);
            if (!end)
                return 0;
            if (element + 1 < shape.size() && shape[element + 1].kind == FieldKind::Number)
                return anywhere;
            return furthestEnd(shape, element + 1, end);
        }
        case FieldKind::Month:
        case FieldKind::Weekday:
        case FieldKind::Marker: {
            position = skipBlanks(position);
            if (position >= m_text.size())
                return 0;
            size_t furthest = 0;
            for (size_t nameEnd : nameEndsAt(part.kind, position))
                furthest = std::max(furthest, furthestEnd(shape, element + 1, nameEnd));
            return furthest;
        }
        }
        return anywhere;
    }

    // Whether a parse with the format at `position` may read further than `end`.
    bool mayReadBeyond(const FormatShape& shape, size_t position, size_t end) const
    {
        size_t furthest = furthestEnd(shape, 0, position);
        return furthest && (furthest == anywhere || furthest > end);
    }

    bool endsAtBoundary(size_t end) const { return end >= m_text.size() || !isWordCharacter(m_text[end]); }

    size_t trimmedEnd(size_t start, size_t end) const
    {
        while (end > start && isBlankUnit(m_text[end - 1]))
            --end;
        return end;
    }

    void resetToNow(bool noon)
    {
        UErrorCode status = U_ZERO_ERROR;
        m_calendar.setTime(m_now, status);
        if (noon)
            m_calendar.set(UCAL_HOUR_OF_DAY, 12);
        m_calendar.set(UCAL_MINUTE, 0);
        m_calendar.set(UCAL_SECOND, 0);
        m_calendar.set(UCAL_MILLISECOND, 0);
    }

    // Parses with one format at a position into the calendar; the end of what it read, or 0.
    size_t parseAt(icu::DateFormat& format, size_t position)
    {
        icu::ParsePosition parsePosition(static_cast<int32_t>(position));
        format.parse(m_string, m_calendar, parsePosition);
        if (parsePosition.getErrorIndex() >= 0 || parsePosition.getIndex() <= static_cast<int32_t>(position))
            return 0;
        size_t end = trimmedEnd(position, static_cast<size_t>(parsePosition.getIndex()));
        return endsAtBoundary(end) ? end : 0;
    }

    // After a date: an optional ",", "at" and a time. The end of the time, or 0.
    size_t timeAfter(size_t end)
    {
        size_t j = end;
        if (j < m_text.size() && m_text[j] == ',')
            ++j;
        while (j < m_text.size() && isBlankUnit(m_text[j]))
            ++j;
        if (j + 2 < m_text.size() && (m_text[j] == 'a' || m_text[j] == 'A')
            && (m_text[j + 1] == 't' || m_text[j + 1] == 'T') && isBlankUnit(m_text[j + 2])) {
            j += 2;
            while (j < m_text.size() && isBlankUnit(m_text[j]))
                ++j;
        }
        if (j == end || j >= m_text.size() || !isDigitUnit(m_text[j]))
            return 0;
        UErrorCode status = U_ZERO_ERROR;
        UDate dateOnly = m_calendar.getTime(status);
        size_t best = 0;
        UDate bestDate = dateOnly;
        for (auto& format : m_formats.times) {
            if (!mayReadBeyond(format.shape, j, std::max(best, j)))
                continue;
            m_calendar.setTime(dateOnly, status);
            m_calendar.set(UCAL_HOUR_OF_DAY, 0);
            size_t timeEnd = parseAt(*format.format, j);
            if (timeEnd > best) {
                best = timeEnd;
                bestDate = m_calendar.getTime(status);
            }
        }
        m_calendar.setTime(bestDate, status);
        return best;
    }

    std::optional<DateDetector::Match> longestAt(size_t position)
    {
        UErrorCode status = U_ZERO_ERROR;
        size_t bestEnd = 0;
        UDate bestDate = 0;
        auto consider = [&](size_t end) {
            if (end > bestEnd) {
                bestEnd = end;
                bestDate = m_calendar.getTime(status);
            }
        };

        char16_t first = lowered(m_text[position]);
        for (const auto& relative : relativeWords) {
            std::u16string_view word(relative.word);
            if (word[0] != first || m_text.size() - position < word.size())
                continue;
            icu::UnicodeString candidate(m_string, static_cast<int32_t>(position), static_cast<int32_t>(word.size()));
            if (candidate.caseCompare(
                    icu::UnicodeString(false, word.data(), static_cast<int32_t>(word.size())), U_FOLD_CASE_DEFAULT)
                != 0)
                continue;
            size_t end = position + word.size();
            if (!endsAtBoundary(end))
                continue;
            resetToNow(true);
            m_calendar.add(UCAL_DATE, relative.dayOffset, status);
            size_t timeEnd = timeAfter(end);
            consider(timeEnd ? timeEnd : end);
        }

        for (auto& format : m_formats.dates) {
            if (!mayReadBeyond(format.shape, position, std::max(bestEnd, position)))
                continue;
            resetToNow(true);
            size_t end = parseAt(*format.format, position);
            if (!end || end <= bestEnd)
                continue;
            if (size_t timeEnd = timeAfter(end))
                end = timeEnd;
            consider(end);
        }

        if (isDigitUnit(m_text[position])) {
            for (auto& format : m_formats.times) {
                if (!mayReadBeyond(format.shape, position, std::max(bestEnd, position)))
                    continue;
                resetToNow(false);
                consider(parseAt(*format.format, position));
            }
        }

        if (!bestEnd || U_FAILURE(status))
            return std::nullopt;
        return DateDetector::Match { position, bestEnd - position, Date::fromUnixTime(bestDate / 1000.0) };
    }

    struct NameEnds {
        size_t position { SIZE_MAX };
        std::vector<size_t> ends;
    };
    struct NumberEnd {
        size_t position { SIZE_MAX };
        size_t end { 0 };
    };

    std::u16string_view m_text;
    icu::UnicodeString m_string;
    mutable std::array<NameEnds, 3> m_nameEnds;
    mutable NumberEnd m_numberEnd;
    Formats& m_formats;
    icu::Calendar& m_calendar;
    UDate m_now;
};

// Calls `scan` with a scanner set up for the options: the locale's formats in the zone, a calendar.
template<typename Scan> void withScanner(std::u16string_view text, const DateDetector::Options& options, const Scan& scan)
{
    if (text.empty())
        return;
    icu::Locale locale = options.locale.empty() ? icu::Locale::getDefault() : icu::Locale(options.locale.c_str());
    // The host zone is read on every call so that a change of zone is seen at once.
    std::unique_ptr<icu::TimeZone> zone(options.timeZone.empty()
            ? icu::TimeZone::detectHostTimeZone()
            : icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(options.timeZone)));
    if (!zone)
        return;
    Formats& formats = formatsFor(locale);
    for (auto& format : formats.dates)
        format.format->setTimeZone(*zone);
    for (auto& format : formats.times)
        format.format->setTimeZone(*zone);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Calendar> calendar(icu::Calendar::createInstance(zone->clone(), locale, status));
    if (U_FAILURE(status) || !calendar)
        return;
    Date now = options.now ? *options.now : Date::now();
    Scanner scanner(text, formats, *calendar, now.timeIntervalSince1970() * 1000.0);
    scan(scanner);
}

} // namespace

std::optional<DateDetector::Match> DateDetector::firstMatch(std::u16string_view text, const Options& options)
{
    std::optional<Match> found;
    withScanner(text, options, [&](Scanner& scanner) { found = scanner.firstMatch(); });
    return found;
}

std::vector<DateDetector::Match> DateDetector::matches(std::u16string_view text, const Options& options)
{
    std::vector<Match> found;
    withScanner(text, options, [&](Scanner& scanner) {
        size_t from = 0;
        while (auto match = scanner.firstMatch(from)) {
            found.push_back(*match);
            from = match->location + std::max<size_t>(match->length, 1);
        }
    });
    return found;
}

} // namespace Orvex
