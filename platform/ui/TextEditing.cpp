/*
 * Works out selection and backspace ranges in UTF-16 units, moving their ends off the middle of
 * surrogate pairs.
 */
#include "ui/TextEditing.h"

#include <algorithm>

namespace Orvex::TextEditing {

namespace {

bool isTrailingSurrogate(char16_t unit)
{
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// Moves a position off the middle of a surrogate pair, backwards or forwards.
size_t snap(const String& text, size_t position, bool forward)
{
    position = std::min(position, text.length());
    if (position > 0 && position < text.length() && isTrailingSurrogate(text[position]))
        return forward ? position + 1 : position - 1;
    return position;
}

} // namespace

TextRange clampSelection(const String& text, TextRange range)
{
    // In "a" followed by a pair, three units in all, {2, 1} becomes {1, 2}; a start past the text
    // gives an empty range at its end.
    size_t start = snap(text, range.location, false);
    size_t end = snap(text, std::max(range.location, std::min(range.end(), text.length())), true);
    return { start, std::max(start, end) - start };
}

std::optional<TextRange> deletionRange(const String& text, TextRange selection)
{
    if (selection.length > 0)
        return selection;
    if (selection.location == 0)
        return std::nullopt;
    // With the caret at 3 in such a text, 2 lies inside the pair and moves to 1, so both units go.
    size_t start = snap(text, selection.location - 1, false);
    return TextRange { start, selection.location - start };
}

} // namespace Orvex::TextEditing
