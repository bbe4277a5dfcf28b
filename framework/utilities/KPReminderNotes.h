#pragma once

#include "runtime/Value.h"

// How the notes of a reminder hold the reminders manager's own data: the person's text, then "////" and
// one JSON object that runs to the end of the notes. Only such a trailing object counts as the block:
// notes that hold "////" anywhere else are the person's text, whole.
//
// Readers outside the reminders manager (value holders, shares, task outputs, the "notes" property of
// reminder values) see the person's text only; a task that rewrites the notes keeps the block.
namespace KPReminderNotes {

inline constexpr const char* marker = "////";

struct Parts {
    // The person's text; the whole notes when there is no block.
    Orvex::String userText;
    // The block's object as read (a dictionary); nil without a block.
    Orvex::Value block;
    // The block as written, "////" included; null without a block.
    Orvex::String blockText;
};

Parts split(const Orvex::String& notes);
Orvex::String userText(const Orvex::String& notes);
// The notes with the person's text replaced and the block kept.
Orvex::String replacingUserText(const Orvex::String& notes, const Orvex::String& userText);

// Makes the "notes" property of reminder values read and write the person's text only; done once at
// the framework's start.
void installReadableNotes();

} // namespace KPReminderNotes
