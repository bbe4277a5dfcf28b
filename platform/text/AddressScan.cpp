/*
 * Finds street lines and rules out city lines in UTF-16 text with hand-written steps. For streets,
 * one function gives the exact span of a numbered street and another just the place where a French
 * one may begin; the two mayHold functions give a yes or no before a costlier match is tried. The
 * helpers read code points through codePointAt() and do not read past the end they are given.
 * Those that look for a word or a street return 0 for "not found", which cannot be mistaken for a
 * match because a match has at least one unit and so ends above 0.
 */
#include "text/AddressScan.h"

#include <unicode/uchar.h>
#include <unicode/utf16.h>

namespace Orvex::AddressScan {

namespace {

// A code point and where the next one starts.
struct CodePoint {
    UChar32 value { -1 };
    size_t next { 0 };
};

// Gives -1 at the end of the region. The character tests below refuse that value, so loops over
// code points stop there without a check of their own. A surrogate without a partner comes back as
// its own value and counts as one unit.
CodePoint codePointAt(std::u16string_view text, size_t index, size_t end)
{
    if (index >= end)
        return { -1, index };
    CodePoint point;
    size_t cursor = index;
    U16_NEXT(text.data(), cursor, end, point.value);
    point.next = cursor;
    return point;
}

// The regular expressions' classes, as ICU defines them.
bool isWordCharacter(UChar32 c)
{
    if (c < 0)
        return false;
    // The zero-width non-joiner and joiner are format characters, so the tests below would not
    // take them.
    if (c == 0x200C || c == 0x200D)
        return true;
    if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC) || u_isdigit(c))
        return true;
    int8_t type = u_charType(c);
    return type == U_NON_SPACING_MARK || type == U_ENCLOSING_MARK || type == U_COMBINING_SPACING_MARK || type == U_CONNECTOR_PUNCTUATION;
}

bool isSpace(UChar32 c)
{
    // The vertical tab is left out, as it is from \s in ICU.
    if (c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ')
        return true;
    if (c < 0x80)
        return false;
    int8_t type = u_charType(c);
    return type == U_SPACE_SEPARATOR || type == U_LINE_SEPARATOR || type == U_PARAGRAPH_SEPARATOR;
}

bool isDigit(UChar32 c)
{
    return c >= 0 && (c < 0x80 ? (c >= '0' && c <= '9') : bool(u_isdigit(c)));
}

// The ASCII letter a code point folds to, as a case-insensitive match compares them; 0 for others.
char foldedASCII(UChar32 c)
{
    if (c >= 'A' && c <= 'Z')
        return char(c - 'A' + 'a');
    // "#" stands for itself so that matchFolded() can also look for the unit word "#".
    if ((c >= 'a' && c <= 'z') || c == '#')
        return char(c);
    if (c < 0x80)
        return 0;
    // A few letters outside ASCII fold into it: the long s U+017F gives "s" and the Kelvin sign
    // U+212A gives "k".
    UChar32 folded = u_foldCase(c, U_FOLD_CASE_DEFAULT);
    return folded >= 'a' && folded <= 'z' ? char(folded) : 0;
}

// Where `word` (lower-case ASCII) ends when it stands at `index` in any case, or 0.
size_t matchFolded(std::u16string_view text, size_t index, size_t end, std::string_view word)
{
    for (char letter : word) {
        CodePoint point = codePointAt(text, index, end);
        if (point.value < 0 || foldedASCII(point.value) != letter)
            return 0;
        index = point.next;
    }
    return index;
}

// Looks just at the character before `index`, so the answer is a true word boundary only if a word
// character stands at `index`; the callers ask it about digits. The start of the region counts as
// a boundary whatever precedes it in the text.
bool isWordBoundaryBefore(std::u16string_view text, size_t index, size_t start)
{
    if (index <= start)
        return true;
    size_t previous = index;
    UChar32 c;
    // Steps back over a whole surrogate pair, but never past `start`.
    U16_BACK_1(text.data(), start, previous);
    U16_GET(text.data(), start, previous, text.size(), c);
    return !isWordCharacter(c);
}

size_t skipSpaces(std::u16string_view text, size_t index, size_t end)
{
    for (CodePoint point = codePointAt(text, index, end); isSpace(point.value); point = codePointAt(text, index, end))
        index = point.next;
    return index;
}

constexpr std::string_view streetWords[] = { "street", "st", "avenue", "ave", "road", "rd", "boulevard", "blvd", "lane", "ln", "drive",
    "dr", "way", "court", "ct", "place", "pl", "terrace", "parkway", "pkwy", "highway", "hwy", "square", "sq" };
constexpr std::string_view unitWords[] = { "suite", "ste", "apt", "unit", "#" };
constexpr std::string_view frenchStreetWords[] = { "rue", "avenue", "boulevard", "place", "chemin" };

// A street word at `index` that ends at a word boundary: where it ends, or 0.
size_t streetWordEnd(std::u16string_view text, size_t index, size_t end)
{
    for (auto word : streetWords) {
        size_t after = matchFolded(text, index, end, word);
        // Without this test "st" would match the front of "station". It also makes the order of
        // the list irrelevant, since "st" cannot end inside "street".
        if (after && !isWordCharacter(codePointAt(text, after, end).value))
            return after;
    }
    return 0;
}

bool isStreetNameCharacter(UChar32 c)
{
    return (c >= '0' && c <= '9') || c == '.' || c == '\'' || c == '-' || (c >= 0 && u_isalpha(c));
}

// The street expression anchored at `index`, a digit at a word start: where it ends, or 0.
size_t streetAt(std::u16string_view text, size_t index, size_t end)
{
    size_t cursor = index;
    size_t digits = 0;
    for (CodePoint point = codePointAt(text, cursor, end); isDigit(point.value); point = codePointAt(text, cursor, end)) {
        cursor = point.next;
        ++digits;
    }
    // Seven digits or more leave a digit where a letter or a blank must follow.
    if (digits == 0 || digits > 6)
        return 0;
    CodePoint point = codePointAt(text, cursor, end);
    // The letter of a house number such as "221b" is taken only when a blank follows. Otherwise
    // the cursor stays on the letter and the next test gives up, as for "12th Street".
    if (foldedASCII(point.value) && point.value != '#' && isSpace(codePointAt(text, point.next, end).value))
        cursor = point.next;
    if (!isSpace(codePointAt(text, cursor, end).value))
        return 0;
    cursor = skipSpaces(text, cursor, end);
    // Up to four words of the street's name, the fewest first, before the street word.
    size_t streetEnd = 0;
    // In "221b Baker Street" the first round finds no street word at "Baker" and skips it; the
    // second finds "Street" and ends at 17. Trying the street word first gives the shortest match:
    // "10 Park Place Road" ends after "Place".
    for (int words = 0;; ++words) {
        streetEnd = streetWordEnd(text, cursor, end);
        if (streetEnd || words == 4)
            break;
        size_t wordEnd = cursor;
        for (CodePoint letter = codePointAt(text, wordEnd, end); isStreetNameCharacter(letter.value); letter = codePointAt(text, wordEnd, end))
            wordEnd = letter.next;
        // A name word must have at least one character and a blank after it. This also stops the
        // scan at the end of the region.
        if (wordEnd == cursor || !isSpace(codePointAt(text, wordEnd, end).value))
            return 0;
        cursor = skipSpaces(text, wordEnd, end);
    }
    if (!streetEnd)
        return 0;
    cursor = streetEnd;
    if (cursor < end && text[cursor] == '.')
        ++cursor;
    // The optional unit: ", Suite 5", "Apt 2B", "#12".
    size_t unit = skipSpaces(text, cursor, end);
    // `cursor` stays at the end of the street while `unit` looks ahead, so a comma and blanks with
    // no unit after them do not become part of the match.
    if (unit < end && text[unit] == ',')
        unit = skipSpaces(text, unit + 1, end);
    for (auto word : unitWords) {
        size_t after = matchFolded(text, unit, end, word);
        if (!after)
            continue;
        size_t name = skipSpaces(text, after, end);
        size_t nameEnd = name;
        for (CodePoint letter = codePointAt(text, nameEnd, end); isWordCharacter(letter.value) || letter.value == '-'; letter = codePointAt(text, nameEnd, end))
            nameEnd = letter.next;
        // A unit word without a name is left out: "5 Oak Ave, Suite" ends after "Ave". No blank is
        // needed before the name, so "#12" counts.
        if (nameEnd > name)
            cursor = nameEnd;
        break;
    }
    return cursor;
}

} // namespace

std::optional<Span> firstStreet(std::u16string_view text, size_t start, size_t end)
{
    // A run of digits is tried once, from its first digit: the later digits have a word character
    // before them and fail the boundary test.
    for (size_t index = start; index < end; ++index) {
        char16_t unit = text[index];
        // The ASCII case is settled without decoding. In the second half of a surrogate pair
        // codePointAt() sees a lone surrogate, which is no digit.
        if (unit < 0x80 ? !(unit >= '0' && unit <= '9') : !isDigit(codePointAt(text, index, end).value))
            continue;
        if (!isWordBoundaryBefore(text, index, start))
            continue;
        if (size_t streetEnd = streetAt(text, index, end))
            return Span { index, streetEnd };
    }
    return std::nullopt;
}

// Gives a candidate, not a match: the street's name and what ends it are not checked here.
std::optional<size_t> firstFrenchStreetStart(std::u16string_view text, size_t start, size_t end)
{
    for (size_t index = start; index < end; ++index) {
        if (!isDigit(text[index]) || !isWordBoundaryBefore(text, index, start))
            continue;
        size_t cursor = index;
        while (cursor < end && isDigit(text[cursor]))
            ++cursor;
        // The whole run is measured first, so "12345 rue" is refused rather than matched by its
        // first four digits.
        if (cursor - index > 4)
            continue;
        if (cursor < end && text[cursor] == ',')
            ++cursor;
        if (cursor >= end || !isSpace(text[cursor]))
            continue;
        cursor = skipSpaces(text, cursor, end);
        // The blank is required, so "places" does not pass for "place".
        auto followedBySpace = [&](size_t after) { return after && isSpace(codePointAt(text, after, end).value); };
        for (auto word : frenchStreetWords) {
            if (followedBySpace(matchFolded(text, cursor, end, word)))
                return index;
        }
        // "allée", whose "é" is no ASCII letter.
        if (size_t all = matchFolded(text, cursor, end, "all")) {
            CodePoint accent = codePointAt(text, all, end);
            // Folding the accent takes both U+00C9 and U+00E9, so "ALLÉE" matches too.
            if (accent.value >= 0 && u_foldCase(accent.value, U_FOLD_CASE_DEFAULT) == 0x00E9 && followedBySpace(matchFolded(text, accent.next, end, "e")))
                return index;
        }
    }
    return std::nullopt;
}

bool mayHoldUSCity(std::u16string_view text, size_t start, size_t end)
{
    for (size_t index = start; index < end; ++index) {
        if (text[index] != ',')
            continue;
        size_t cursor = skipSpaces(text, index + 1, end);
        // The length test comes first, so that both letters can be read within the region. In
        // "Austin, TX 78701" the comma is at 6, the capitals at 8 and 9 and the digits start at
        // 11.
        if (cursor + 2 > end || !(text[cursor] >= 'A' && text[cursor] <= 'Z') || !(text[cursor + 1] >= 'A' && text[cursor + 1] <= 'Z'))
            continue;
        size_t digits = cursor + 2;
        if (digits >= end || !isSpace(text[digits]))
            continue;
        digits = skipSpaces(text, digits, end);
        size_t count = 0;
        // Stops at five digits and does not look at what follows them; that is left to the full
        // pattern.
        while (digits + count < end && count < 5 && isDigit(text[digits + count]))
            ++count;
        if (count == 5)
            return true;
    }
    return false;
}

bool mayHoldEuropeanCity(std::u16string_view text, size_t start, size_t end)
{
    size_t index = start;
    while (index < end) {
        if (!isDigit(text[index])) {
            ++index;
            continue;
        }
        size_t run = index;
        while (run < end && isDigit(text[run]))
            ++run;
        size_t length = run - index;
        // There is no upper bound on the run, so a longer one also answers true and the full
        // pattern has the last word. "10115 Berlin" passes, "10115 berlin" does not.
        if (length >= 4 && run < end && isSpace(text[run])) {
            CodePoint after = codePointAt(text, skipSpaces(text, run, end), end);
            if (after.value >= 0 && u_isupper(after.value))
                return true;
        }
        // Going on after the whole run keeps this a single pass and avoids testing the tail of a
        // run as a number of its own.
        index = run;
    }
    return false;
}

} // namespace Orvex::AddressScan
