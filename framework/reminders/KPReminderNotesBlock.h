#pragma once

#include "reminders/KPReminder.h"
#include "runtime/Dictionary.h"

class KPAction;
class KPLocation;

// The reminders manager's block at the end of a reminder's notes, read and written: the person's text,
// "////", then one compact JSON object of the keys that have a value ("action", "actionTimestamp",
// "actionSignature", "flagged", "relativeDueDate", "locationAlarm", "titleChanged", "customData",
// "tags"). What comes from notes is outside input: only an action record (KPAction) and a location
// record (KPLocation) are made into objects, custom data stays plain data, an action without this
// machine's signature counts as imported (it asks before it runs, with no access granted), and the
// action's variables are kept on this machine, never in the block.
namespace KPReminderNotesBlock {

struct Contents {
    Orvex::String userText;
    bool hasBlock { false };
    Orvex::RefPtr<KPAction> action;
    // Seconds since 1970; 0 when the block names no time.
    double actionTimestamp { 0 };
    bool flagged { false };
    int32_t relativeDueDate { 0 };
    Orvex::RefPtr<KPLocation> locationAlarm;
    bool titleChanged { false };
    // Nil when the block has none.
    Orvex::RefPtr<Orvex::Dictionary> customData;
    KPReminder::Tags tags;
};

Contents read(const Orvex::String& notes);
// The action of the notes' block, or null; for readers that want nothing else.
Orvex::RefPtr<KPAction> actionOf(const Orvex::String& notes);

struct Written {
    Orvex::RefPtr<KPAction> action;
    double actionTimestamp { 0 };
    bool flagged { false };
    int32_t relativeDueDate { 0 };
    Orvex::RefPtr<KPLocation> locationAlarm;
    bool titleChanged { false };
    Orvex::RefPtr<Orvex::Dictionary> customData;
    KPReminder::Tags tags;
};
// The person's text followed by the block.
Orvex::String compose(const Orvex::String& userText, const Written&);

} // namespace KPReminderNotesBlock
