/*
 * Separates a person's reminder text from the data block that may end the notes, and joins them
 * again. split() does the parsing; userText() and replacingUserText() build on it, and
 * installReadableNotes() hands those two to the reminder class as its read and write filters.
 */
#include "utilities/KPReminderNotes.h"

#include "calendar/CalendarReminder.h"
#include "runtime/Dictionary.h"
#include "serialization/JSONReader.h"

using namespace Orvex;

namespace KPReminderNotes {

Parts split(const String& notes)
{
    Parts parts;
    parts.userText = notes;
    if (notes.isEmpty())
        return parts;
    std::u16string_view text = notes.view();
    std::u16string_view mark = u"////";
    // The search moves on by one character, so overlapping marks are tried: in "a/////{}" the mark
    // at 1 is followed by "/", the one at 2 by "{", which leaves "a/" as the person's text.
    for (size_t found = text.find(mark); found != std::u16string_view::npos; found = text.find(mark, found + 1)) {
        size_t start = found + mark.size();
        // Compact objects only: the block opens at once and closes the notes.
        if (start >= text.size() || text[start] != u'{' || text.back() != u'}')
            continue;
        Value object = JSONReader::readText(String(text.substr(start)));
        if (!object.isDictionary())
            continue;
        parts.userText = String(text.substr(0, found));
        parts.block = object;
        parts.blockText = String(text.substr(found));
        return parts;
    }
    return parts;
}

String userText(const String& notes)
{
    return split(notes).userText;
}

String replacingUserText(const String& notes, const String& userText)
{
    Parts parts = split(notes);
    // Without a block a null text stays null; with one it becomes empty text, so the block
    // survives.
    if (parts.blockText.isNull())
        return userText;
    return (userText.isNull() ? String::empty() : userText) + parts.blockText;
}

void installReadableNotes()
{
    CalendarReminder::installNotesFilter({ userText, replacingUserText });
}

} // namespace KPReminderNotes
