/*
 * Basic text operations: trimming, capitalizing, joining, clipping, quoting and the "name<value>"
 * token form. They keep no state between calls except one compiled pattern, and hand back a text
 * rather than changing the one they were given. Small helpers carry the shared work: one loop does
 * the trimming for three character sets, and one search finds the brackets for both token readers.
 * Null texts are mostly answered before any work starts, so that null and empty stay distinct.
 */
#include "utilities/NSStringExtended.h"

#include "runtime/Array.h"
#include "text/CharacterSets.h"
#include <unicode/locid.h>
#include <unicode/regex.h>
#include <unicode/unistr.h>
#include <unicode/utf16.h>

using namespace Orvex;

namespace NSStringExtended {

// Bounds one allocation: 1 << 24 units of two bytes each are 32 MiB.
static constexpr int32_t maximumSpaces = 1 << 24;

bool isEmptyText(const String& text)
{
    return text.isEmpty();
}

bool notEmptyText(const String& text)
{
    return !isEmptyText(text);
}

// Trims code points of a set at both ends; the sets used here hold no surrogate pairs, so units suffice.
static String trimSet(const String& text, bool (*inSet)(char32_t))
{
    if (text.isNull())
        return text;
    auto units = text.view();
    size_t start = 0, end = units.size();
    while (start < end && inSet(units[start]))
        ++start;
    // Stopping at start keeps the length from wrapping below zero when the whole text is in the
    // set.
    while (end > start && inSet(units[end - 1]))
        --end;
    return text.substring(start, end - start);
}

String trim(const String& text)
{
    return trimSet(text, CharacterSets::isWhitespace);
}

static bool isSpaceOrTab(char32_t c)
{
    return c == ' ' || c == '\t';
}

String trimSpacesAndTabs(const String& text)
{
    return trimSet(text, isSpaceOrTab);
}

String trimNewlineCharacters(const String& text)
{
    return trimSet(text, CharacterSets::isNewline);
}

// The order matters: blanks go first, then line breaks, and blanks uncovered by the second step
// stay. " \n a \n " becomes "\n a \n" and then " a ".
String trimmedString(const String& text)
{
    return trimNewlineCharacters(trim(text));
}

String trimEmptyLines(const String& text)
{
    String trimmed = trim(text);
    if (trimmed.isEmpty())
        return {};
    // Without the multi-line option "^" and "$" anchor at the ends of the whole text.
    static const icu::RegexPattern* pattern = [] {
        // Compiled on the first call and then shared, while each call makes its own matcher. A
        // failed compilation leaves null, and the text is then returned with only its outer blanks
        // trimmed.
        UErrorCode status = U_ZERO_ERROR;
        UParseError error;
        // The first branch ends at a line break, so the indentation of the first line with content
        // survives: "\n\n  a\n\n" becomes "  a".
        return icu::RegexPattern::compile(
            u"^\\s*(?:\\r?\\n|$)|\\s*(?:\\r?\\n|$)$", UREGEX_CASE_INSENSITIVE, error, status);
    }();
    if (!pattern)
        return trimmed;
    UErrorCode status = U_ZERO_ERROR;
    auto units = trimmed.view();
    // Aliases the units without copying them, so trimmed must outlive input, and input must
    // outlive the matcher that refers to it.
    icu::UnicodeString input(false, units.data(), static_cast<int32_t>(units.size()));
    std::unique_ptr<icu::RegexMatcher> matcher(pattern->matcher(input, status));
    if (U_FAILURE(status))
        return trimmed;
    icu::UnicodeString result = matcher->replaceAll(icu::UnicodeString(), status);
    if (U_FAILURE(status))
        return trimmed;
    return String(std::u16string_view(result.getBuffer(), static_cast<size_t>(result.length())));
}

String capitalizedFirstLetterString(const String& text)
{
    auto units = text.view();
    size_t i = 0;
    while (i < units.size() && CharacterSets::isWhitespace(units[i]))
        ++i;
    if (i == units.size())
        return text;
    size_t end = i;
    UChar32 c;
    // Reads a whole code point, so a letter stored as a surrogate pair is uppercased as one.
    U16_NEXT(units.data(), end, units.size(), c);
    icu::UnicodeString letter(false, units.data() + i, static_cast<int32_t>(end - i));
    icu::UnicodeString upper(letter);
    // The root locale keeps the result independent of the device language: "i" becomes "I" under
    // Turkish settings too. The result can be longer than the letter, as "ß" gives "SS".
    upper.toUpper(icu::Locale::getRoot());
    std::u16string out;
    out.reserve(units.size() + 2);
    out.append(units.substr(0, i));
    out.append(upper.getBuffer(), static_cast<size_t>(upper.length()));
    out.append(units.substr(end));
    return String(std::move(out));
}

String stringWithSpaces(int32_t count)
{
    if (count <= 0)
        return String::empty();
    if (count > maximumSpaces)
        return {};
    return String(std::u16string(static_cast<size_t>(count), u' '));
}

// A null text equals nothing, not even another null.
bool isEqualIgnoreCase(const String& text, const String& other)
{
    if (text.isNull() || other.isNull())
        return false;
    return text.lowercased().view() == other.lowercased().view();
}

String substringFromIndex(const String& text, uint64_t from, uint64_t to)
{
    // With from <= to <= length established here, the subtraction below cannot wrap and both casts
    // keep their value.
    if (text.isNull() || from > to || to > text.length())
        return {};
    return text.substring(static_cast<size_t>(from), static_cast<size_t>(to - from));
}

String stringWithArray(const Array* array, const String& delimiter)
{
    if (!array)
        return {};
    std::u16string out;
    bool first = true;
    for (const Value& element : *array) {
        if (!first)
            out.append(delimiter.view());
        first = false;
        out.append(element.description().view());
    }
    return String(std::move(out));
}

String concatenateString(const String& text, const String& other)
{
    if (text.isNull())
        return {};
    return text + (other.isNull() ? String::empty() : other);
}

// Unlike stringWithArray, this puts no delimiter between elements and skips null ones.
String concatenate(const String& text, const Array* texts)
{
    if (text.isNull())
        return {};
    if (!texts)
        return text;
    std::u16string out(text.view());
    for (const Value& element : *texts) {
        if (element.isString())
            out.append(element.string().view());
        else if (element)
            out.append(element.description().view());
    }
    return String(std::move(out));
}

String stringByRemovingCharactersInSet(const String& text, const std::function<bool(char32_t)>& set)
{
    if (text.isNull() || !set)
        return text;
    auto units = text.view();
    std::u16string out;
    out.reserve(units.size());
    for (size_t i = 0; i < units.size();) {
        size_t start = i;
        UChar32 c;
        // Advances i past one code point, so the set is asked about whole characters and a pair is
        // kept or dropped together.
        U16_NEXT(units.data(), i, units.size(), c);
        if (!set(static_cast<char32_t>(c)))
            out.append(units.substr(start, i - start));
    }
    return String(std::move(out));
}

// Cuts after the first colon only, so "tel:12:3" gives "12:3"; without a colon the text comes back
// as it is.
String stringByDeletingScheme(const String& text)
{
    int32_t colon = indexOf(text, ":");
    return colon < 0 ? text : text.substring(static_cast<size_t>(colon) + 1);
}

// The ellipsis comes on top of the limit, so a clipped text can have length + 1 units. Reading
// units[cut] is in range because the text is longer than length here.
String clippedString(const String& text, uint32_t length)
{
    if (text.isNull() || text.length() <= length)
        return text;
    auto units = text.view();
    size_t cut = length;
    // Never leave half of a surrogate pair behind: it has no form in UTF-8 or JSON.
    if (cut > 0 && U16_IS_LEAD(units[cut - 1]) && U16_IS_TRAIL(units[cut]))
        --cut;
    std::u16string out;
    out.reserve(cut + 1);
    out.append(units.substr(0, cut));
    out.push_back(u'\u2026');
    return String(std::move(out));
}

String clippedString(const String& text)
{
    return clippedString(text, 32);
}

String clippedString64(const String& text)
{
    return clippedString(text, 64);
}

String clippedString128(const String& text)
{
    return clippedString(text, 128);
}

// Blanks at both ends are dropped before the quotes go on; an empty text becomes a pair of quotes,
// a null one stays null.
String quote(const String& text)
{
    if (text.isNull())
        return {};
    return String("\"") + trim(text) + String("\"");
}

String escapeAndQuote(const String& text)
{
    if (text.isNull())
        return {};
    // Escaping has to come first, or the enclosing quotes would be escaped as well.
    return quote(text.replaceAll("\"", "\\\""));
}

String unQuote(const String& text)
{
    if (text.isNull())
        return {};
    String trimmed = trim(text);
    auto units = trimmed.view();
    if (!units.empty() && units.front() == u'"')
        units.remove_prefix(1);
    // Each end is handled on its own, so a quote on one side only is removed too. The second
    // emptiness check covers a text that was a single quote.
    if (!units.empty() && units.back() == u'"')
        units.remove_suffix(1);
    return String(units);
}

String stringWithTokenName(const String& name, const String& value)
{
    std::u16string out(name.view());
    if (!value.isEmpty()) {
        out.push_back(u'<');
        out.append(value.view());
        out.push_back(u'>');
    }
    return String(std::move(out));
}

// The positions of the first "<" and the first ">" when the "<" comes first.
static bool tokenBounds(const String& text, int32_t& open, int32_t& close)
{
    open = indexOf(text, "<");
    close = indexOf(text, ">");
    // Only the first of each bracket counts: "a>b<c>" has its first ">" before the "<" and is not
    // taken as a token.
    return open >= 0 && close >= 0 && open < close;
}

String tokenName(const String& text)
{
    int32_t open, close;
    if (!tokenBounds(text, open, close))
        return text;
    return text.substring(0, static_cast<size_t>(open));
}

// For "size<10>" the brackets are at 4 and 7, so the value is the 2 units from 5, "10". A text
// without the token form is returned whole, here as in tokenName.
String tokenValue(const String& text)
{
    int32_t open, close;
    if (!tokenBounds(text, open, close))
        return text;
    return text.substring(static_cast<size_t>(open) + 1, static_cast<size_t>(close - open - 1));
}

} // namespace NSStringExtended
