/*
 * Compares a whole text with a wildcard pattern, code point by code point.
 */
#include "text/Wildcard.h"

#include <unicode/utf16.h>
#include <vector>

namespace Orvex::Wildcard {

static std::vector<char32_t> codePoints(std::u16string_view text)
{
    std::vector<char32_t> out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        UChar32 c;
        U16_NEXT(text.data(), i, text.size(), c);
        out.push_back(static_cast<char32_t>(c));
    }
    return out;
}

bool matches(std::u16string_view textUnits, std::u16string_view patternUnits)
{
    auto text = codePoints(textUnits);
    auto pattern = codePoints(patternUnits);
    // Greedy matching that backtracks only to the last "*": linear in practice, O(n*m) at worst, no recursion.
    size_t t = 0, p = 0;
    size_t starPattern = std::u16string_view::npos, starText = 0;
    while (t < text.size()) {
        // Tested before the literal case, so a star in the pattern stays a wildcard even when the
        // text has a star here.
        if (p < pattern.size() && pattern[p] == U'*') {
            starPattern = p++;
            starText = t;
        } else if (p < pattern.size() && (pattern[p] == U'?' || pattern[p] == text[t])) {
            ++p;
            ++t;
        } else if (starPattern != std::u16string_view::npos) {
            // The last star swallows one more character and the rest is retried: "*ab" on "aab"
            // fails at the second a, then matches from there.
            p = starPattern + 1;
            t = ++starText;
        } else {
            return false;
        }
    }
    // With the text used up, leftover stars may match nothing, but any other leftover fails the
    // match.
    while (p < pattern.size() && pattern[p] == U'*')
        ++p;
    return p == pattern.size();
}

} // namespace Orvex::Wildcard
