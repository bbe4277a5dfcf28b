/*
 * Searches, matches, splits and replaces in UTF-16 text. Searches go through TextSearch, and
 * positions come back as int32_t counts of UTF-16 units with -1 for no match; the any and all
 * forms repeat a single test over an array or a set of characters. Splitting works on views into
 * the text's own buffer and makes String objects only at the end, so the text must stay alive
 * until then. A null text gives a null array from the splitting functions, but comes back
 * unchanged from the replacing ones.
 */
#include "utilities/NSStringExtended.h"

#include "runtime/Array.h"
#include "runtime/Dictionary.h"
#include "text/CharacterSets.h"
#include "text/TextSearch.h"
#include "text/Wildcard.h"
#include <unicode/regex.h>
#include <unicode/utf16.h>
#include <vector>

using namespace Orvex;

namespace NSStringExtended {

// Maps a missing range to -1, which is why callers test for `>= 0`: a match at the very start has
// position 0.
static int32_t toPosition(const std::optional<TextSearch::Range>& range)
{
    return range ? static_cast<int32_t>(range->location) : -1;
}

int32_t indexOf(const String& text, const String& needle)
{
    return toPosition(TextSearch::first(text.view(), needle.view()));
}

int32_t lastIndexOf(const String& text, const String& needle)
{
    return toPosition(TextSearch::last(text.view(), needle.view()));
}

// The order of `characters` decides, not the position in the text: the first character that occurs
// at all gives the result. With text "ab" and characters "ba", indexOf finds "b" first and the
// result is 1.
template<typename Search> static int32_t anyCharacter(const String& text, const String& characters, Search search)
{
    auto units = characters.view();
    for (size_t i = 0; i < units.size();) {
        size_t start = i;
        // Steps over a surrogate pair as one character, so a character outside the basic plane is
        // searched for as its two units together and never as a lone half.
        U16_FWD_1(units.data(), i, units.size());
        int32_t position = search(text, String(units.substr(start, i - start)));
        if (position >= 0)
            return position;
    }
    return -1;
}

int32_t indexOfAnyCharacter(const String& text, const String& characters)
{
    return anyCharacter(text, characters, indexOf);
}

int32_t lastIndexOfAnyCharacter(const String& text, const String& characters)
{
    return anyCharacter(text, characters, lastIndexOf);
}

bool startsWith(const String& text, const String& prefix)
{
    return TextSearch::hasPrefix(text.view(), prefix.view());
}

bool endsWith(const String& text, const String& suffix)
{
    // The last match must reach the end; its length may differ from the suffix's when the forms differ.
    auto range = TextSearch::last(text.view(), suffix.view());
    return range && range->end() == text.length();
}

bool contains(const String& text, const String& needle)
{
    return indexOf(text, needle) >= 0;
}

// Elements that are not strings are skipped, and a null or empty array gives false. The test is
// passed in, so the three callers differ only in how one element is compared.
template<typename Test> static bool anyElement(const String& text, const Array* array, Test test)
{
    if (!array)
        return false;
    for (const Value& element : *array) {
        if (element.isString() && test(text, element.string()))
            return true;
    }
    return false;
}

bool startsWithAny(const String& text, const Array* prefixes)
{
    return anyElement(text, prefixes, startsWith);
}

bool endsWithAny(const String& text, const Array* suffixes)
{
    return anyElement(text, suffixes, endsWith);
}

bool containsAny(const String& text, const Array* needles)
{
    return anyElement(text, needles, contains);
}

// Stricter than the any forms: an element that is not a string fails the whole test instead of
// being skipped, and an empty list gives false although no needle is missing.
bool containsAll(const String& text, const Array* needles)
{
    if (text.isEmpty() || !needles || needles->isEmpty())
        return false;
    for (const Value& element : *needles) {
        if (!element.isString() || !contains(text, element.string()))
            return false;
    }
    return true;
}

// Null matches nothing, not even a null pattern; an empty text or pattern is still left to
// Wildcard to decide.
bool like(const String& text, const String& pattern)
{
    if (text.isNull() || pattern.isNull())
        return false;
    return Wildcard::matches(text.view(), pattern.view());
}

// One comma-separated list holds the patterns, each trimmed before use: "*.png, *.jpg" tries
// "*.png" and then "*.jpg". A pattern therefore cannot contain a comma itself.
bool likeMultiple(const String& text, const String& patterns)
{
    if (text.isNull() || patterns.isNull())
        return false;
    // The split returns null only for a null text, which is ruled out above, so `parts` can be
    // dereferenced.
    RefPtr<Array> parts = componentsSeparatedByString(patterns, ",");
    for (const Value& part : *parts) {
        if (like(text, trim(part.string())))
            return true;
    }
    return false;
}

// Tests digits only, so a sign, a decimal point or a space gives false: "-5" and "1.5" both fail.
// An empty text has no character to fail and gives true.
bool isNumber(const String& text)
{
    auto units = text.view();
    for (size_t i = 0; i < units.size();) {
        UChar32 c;
        // Reads a whole code point and moves `i` past it, so digits that need a surrogate pair are
        // tested as one character.
        U16_NEXT(units.data(), i, units.size(), c);
        if (!CharacterSets::isDecimalDigit(static_cast<char32_t>(c)))
            return false;
    }
    return true;
}

bool isValidEmail(const String& text)
{
    if (text.isEmpty())
        return false;
    // Top-level domains run to 63 letters, and internationalised ones are written "xn--...".
    static const icu::RegexPattern* pattern = [] {
        // ICU calls do nothing when the status passed in already holds a failure, so it has to
        // start as U_ZERO_ERROR.
        UErrorCode status = U_ZERO_ERROR;
        UParseError error;
        return icu::RegexPattern::compile(
            u"^[A-Z0-9a-z\\._%+-]+@([A-Za-z0-9-]+\\.)+([A-Za-z]{2,63}|xn--[A-Za-z0-9-]{1,59})$", 0, error, status);
    }();
    // The pattern is compiled once, on the first call, and kept. If that failed it stays null, and
    // every call answers false.
    if (!pattern)
        return false;
    UErrorCode status = U_ZERO_ERROR;
    auto units = text.view();
    // This constructor refers to the buffer without copying it; `false` says that the text need
    // not end in NUL. The matcher in turn refers to `input`, so both must outlive it.
    icu::UnicodeString input(false, units.data(), static_cast<int32_t>(units.size()));
    std::unique_ptr<icu::RegexMatcher> matcher(pattern->matcher(input, status));
    // The order matters: the first check keeps a failed, null matcher from being used, and the
    // last one catches an error during matching. matches() requires the whole input to fit, not
    // just a part.
    return U_SUCCESS(status) && matcher->matches(status) && U_SUCCESS(status);
}

// Splits every piece at every occurrence of the separator; pieces stay views into the original buffer.
static void splitPieces(std::vector<std::u16string_view>& pieces, std::u16string_view separator)
{
    if (separator.empty())
        return;
    std::vector<std::u16string_view> result;
    result.reserve(pieces.size());
    for (std::u16string_view piece : pieces) {
        TextSearch search(piece, separator);
        size_t start = 0;
        while (auto range = search.next()) {
            result.push_back(piece.substr(start, range->location - start));
            start = range->end();
        }
        // What follows the last match is a piece even when it is empty, so n matches give n + 1
        // pieces: "a,,b," split at "," gives "a", "", "b" and "".
        result.push_back(piece.substr(start));
    }
    pieces.swap(result);
}

static RefPtr<Array> arrayOfPieces(const String& text, const std::vector<std::u16string_view>& pieces)
{
    auto array = Array::create();
    auto& items = array->mutableItems();
    items.reserve(pieces.size());
    // One piece of full length means that nothing was split off, so the existing String goes in
    // instead of a new one built from the view.
    if (pieces.size() == 1 && pieces.front().size() == text.length()) {
        items.emplace_back(text);
        return array;
    }
    for (std::u16string_view piece : pieces)
        items.emplace_back(String(piece));
    return array;
}

RefPtr<Array> componentsSeparatedByString(const String& text, const String& separator)
{
    if (text.isNull())
        return nullptr;
    std::vector<std::u16string_view> pieces { text.view() };
    splitPieces(pieces, separator.view());
    return arrayOfPieces(text, pieces);
}

// Each separator splits the pieces left by the ones before it: "a,b;c" with "," and ";" becomes
// "a", "b;c" and then "a", "b", "c". Elements that are not strings are skipped, and a null array
// leaves the text as one piece.
RefPtr<Array> componentsSeparatedByStrings(const String& text, const Array* separators)
{
    if (text.isNull())
        return nullptr;
    std::vector<std::u16string_view> pieces { text.view() };
    if (separators) {
        for (const Value& separator : *separators) {
            if (separator.isString())
                splitPieces(pieces, separator.string().view());
        }
    }
    return arrayOfPieces(text, pieces);
}

String stringByReplacingOccurrencesOfString(const String& text, const String& target, const String& replacement)
{
    if (text.isNull() || target.isEmpty())
        return text;
    // The search runs over the original text and never over `out`, so a replacement that contains
    // the target is not replaced again: "a" to "aa" turns "aba" into "aabaa".
    TextSearch search(text.view(), target.view());
    auto range = search.next();
    if (!range)
        return text;
    auto units = text.view();
    std::u16string out;
    out.reserve(units.size());
    size_t start = 0;
    for (; range; range = search.next()) {
        out.append(units.substr(start, range->location - start));
        out.append(replacement.view());
        start = range->end();
    }
    out.append(units.substr(start));
    return String(std::move(out));
}

// Targets are handled in array order, each on the result of the one before, so a later target can
// also match text that an earlier replacement put in.
String stringByReplacingOccurrencesOfStrings(const String& text, const Array* targets, const String& replacement)
{
    if (text.isNull() || !targets)
        return text;
    String result = text;
    for (const Value& target : *targets) {
        if (target.isString())
            result = stringByReplacingOccurrencesOfString(result, target.string(), replacement);
    }
    return result;
}

RefPtr<Array> lines(const String& text)
{
    return componentsSeparatedByString(text, "\n");
}

RefPtr<Dictionary> splitToDictionary(const String& text, const String& lineDelimiter, const String& entryDelimiter)
{
    if (text.isNull())
        return nullptr;
    auto dictionary = Dictionary::create();
    std::vector<std::u16string_view> lineViews { text.view() };
    splitPieces(lineViews, lineDelimiter.view());
    for (std::u16string_view line : lineViews) {
        std::vector<std::u16string_view> parts { line };
        splitPieces(parts, entryDelimiter.view());
        // A line with more than one entry delimiter is left out altogether: with "=", "a=b=c" adds
        // nothing, "a=1" gives "a" the value "1", and "a" alone gets an empty value.
        if (parts.size() > 2)
            continue;
        String key = trim(String(parts[0]));
        String value = String::empty();
        if (parts.size() == 2) {
            value = trim(String(parts[1]));
            // With "\r\n" line ends, splitting at "\n" leaves the "\r" on the line; it is cut here
            // if the trim has not removed it.
            if (value.endsWith("\r"))
                value = value.substring(0, value.length() - 1);
        }
        dictionary->set(key, value);
    }
    return dictionary;
}

RefPtr<Dictionary> asDictionary(const String& text)
{
    return splitToDictionary(text, "\n", "=");
}

RefPtr<Dictionary> asMap(const String& text)
{
    return asDictionary(text);
}

} // namespace NSStringExtended
