/*
 * Builds a usable file name in passes over the UTF-16 text: the first replaces or drops unwanted
 * characters, a later one measures the trimmed result in UTF-8 bytes, and the last shortens it
 * only when it is over the limit. The check for an already safe name runs the same passes and
 * compares, so both follow one set of rules.
 */
#include "text/FileNameSanitizer.h"

#include "text/CharacterSets.h"
#include <unicode/utf16.h>

namespace Orvex::FileNameSanitizer {

static constexpr size_t maximumBytes = 255;

static size_t utf8Length(char32_t c)
{
    return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
}

String sanitize(const String& name, const String& fallback)
{
    auto units = name.view();
    std::u16string cleaned;
    cleaned.reserve(units.size());
    for (size_t i = 0; i < units.size();) {
        UChar32 c;
        size_t start = i;
        U16_NEXT(units.data(), i, units.size(), c);
        if (c == '/' || c == '\\') {
            cleaned.push_back(u'-');
        } else if (U_IS_SURROGATE(c)) {
            cleaned.push_back(0xFFFD); // no file system takes a lone surrogate
        } else if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0)) {
            continue;
        } else {
            cleaned.append(units.substr(start, i - start));
        }
    }
    // Blanks at either end are invisible in listings and easy to get wrong.
    size_t begin = 0, end = cleaned.size();
    while (begin < end && CharacterSets::isWhitespaceOrNewline(cleaned[begin]))
        ++begin;
    while (end > begin && CharacterSets::isWhitespaceOrNewline(cleaned[end - 1]))
        --end;
    std::u16string_view trimmed = std::u16string_view(cleaned).substr(begin, end - begin);
    // The fallback goes back as given, without passing through these steps.
    if (trimmed.find_first_not_of(u'.') == std::u16string_view::npos)
        return fallback; // empty, ".", ".." and the like

    // Keep within the byte limit, cutting the base name and keeping a short extension.
    size_t bytes = 0;
    for (size_t i = 0; i < trimmed.size();) {
        UChar32 c;
        U16_NEXT(trimmed.data(), i, trimmed.size(), c);
        bytes += utf8Length(static_cast<char32_t>(c));
    }
    if (bytes <= maximumBytes)
        return String(trimmed);
    std::u16string_view extension;
    size_t dot = trimmed.rfind(u'.');
    // A leading dot does not start an extension, and the dot with what follows may take at most 16
    // units; a longer tail is cut like the rest of the name.
    if (dot != std::u16string_view::npos && dot > 0 && trimmed.size() - dot <= 16)
        extension = trimmed.substr(dot);
    std::u16string_view base = trimmed.substr(0, trimmed.size() - extension.size());
    // Four bytes per unit is more than a unit can need, so the extension surely fits: 300 ASCII
    // letters and ".txt" get a budget of 255 - 4 * 4 = 239, which gives a name of 243 bytes.
    size_t budget = maximumBytes - extension.size() * 4;
    std::u16string out;
    size_t used = 0;
    for (size_t i = 0; i < base.size();) {
        UChar32 c;
        size_t start = i;
        U16_NEXT(base.data(), i, base.size(), c);
        size_t length = utf8Length(static_cast<char32_t>(c));
        // Stops at the first code point that does not fit, so no surrogate pair is split.
        if (used + length > budget)
            break;
        used += length;
        out.append(base.substr(start, i - start));
    }
    out.append(extension);
    return String(std::move(out));
}

bool isSafe(const String& name)
{
    return !name.isEmpty() && sanitize(name, String()) == name;
}

} // namespace Orvex::FileNameSanitizer
