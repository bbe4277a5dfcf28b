/*
 * Walks the text by UTF-16 units, joins surrogate pairs into code points, and copies each one or,
 * for a control character that is not kept, writes a readable form of it.
 */
#include "ui/TerminalText.h"

#include "text/CharacterSets.h"
#include <cstdio>

namespace Orvex::TerminalText {

namespace {

bool isSurrogate(char16_t unit)
{
    return unit >= 0xD800 && unit <= 0xDFFF;
}

bool isLeadSurrogate(char16_t unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool isTrailSurrogate(char16_t unit)
{
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

} // namespace

std::string visible(const String& text, LineBreaks lineBreaks)
{
    std::u16string shown;
    auto units = text.view();
    shown.reserve(units.size());
    for (size_t index = 0; index < units.size(); ++index) {
        char16_t unit = units[index];
        bool paired = isLeadSurrogate(unit) && index + 1 < units.size() && isTrailSurrogate(units[index + 1]);
        // A surrogate without its partner has no UTF-8 form, so the replacement character takes
        // its place.
        if (!paired && isSurrogate(unit)) {
            shown += u'\uFFFD';
            continue;
        }
        // The pair D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
        char32_t codePoint = paired ? 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (char32_t(units[index + 1]) - 0xDC00) : unit;
        bool kept = codePoint == u'\t' || (lineBreaks == LineBreaks::Kept && codePoint == u'\n') || codePoint == 0x200C
            || codePoint == 0x200D;
        if (kept || !CharacterSets::isControl(codePoint)) {
            shown += unit;
            if (paired)
                shown += units[++index];
            continue;
        }
        if (paired)
            ++index;
        if (codePoint < 0x20 || codePoint == 0x7F) {
            shown += u'^';
            // Escape, 0x1B, becomes 0x5B, hence "^["; a line break that is to be shown becomes
            // "^J".
            shown += codePoint == 0x7F ? u'?' : char16_t(codePoint + 0x40);
            continue;
        }
        // The longest form, "<U+10FFFF>", takes 10 characters and the closing zero.
        char hex[16];
        std::snprintf(hex, sizeof hex, "<U+%04X>", static_cast<unsigned>(codePoint));
        for (const char* letter = hex; *letter; ++letter)
            shown += char16_t(*letter);
    }
    return String(std::move(shown)).utf8();
}

} // namespace Orvex::TerminalText
