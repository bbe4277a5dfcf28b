/*
 * Turns the notes of a reminder into values and back. Reading splits off the person's text, then
 * takes each key of the block on its own, so a value of the wrong kind leaves its default and does
 * not stop the others. An action goes through readAction, which checks its signature, settles its
 * uid and attaches its locally kept variables. Composing does the reverse: it signs the action
 * record, saves the variables apart and appends the block to the text. Both directions must sign
 * the same record text, or no written action would verify when read.
 */
#include "reminders/KPReminderNotesBlock.h"

#include "crypto/UUID.h"
#include "engine/KPLocalActionContext.h"
#include "model/KPAction.h"
#include "model/KPSerializer.h"
#include "reminders/KPReminderActionTrust.h"
#include "reminders/KPReminderActionVariables.h"
#include "reminders/KPRemindersConstants.h"
#include "runtime/Array.h"
#include "runtime/Exception.h"
#include "runtime/Log.h"
#include "serialization/JSONWriter.h"
#include "utilities/KPLocation.h"
#include "utilities/KPReminderNotes.h"

using namespace Orvex;

namespace {

// The action record's text as signed: compact JSON, with no variables.
std::string signedRecordText(const Dictionary& record)
{
    // Shared by signing and verifying, so a change in how the record is written here invalidates
    // signatures already stored in notes. A record that cannot be written gives an empty text.
    return JSONWriter::write(Value(const_cast<Dictionary*>(&record))).value_or(std::string());
}

// The prefix is tested first, so the cut after it stays within the text.
bool isReminderActionUIDShape(const String& uid)
{
    String prefix(REMINDER_ACTION_UID_PREFIX);
    return uid.startsWith(prefix) && UUID::isUUIDShaped(String(uid.view().substr(prefix.length())));
}

// Gives null for anything but a KPAction record that deserializes. An action that fails
// verification is still returned, with its rights taken away.
RefPtr<KPAction> readAction(const Value& entry, double timestamp, const Value& signature)
{
    auto* given = entry.asDictionary();
    if (!given || given->get("$class$").string() != "KPAction")
        return nullptr;
    // A copy is changed, so the parsed block stays as it was read.
    RefPtr<Dictionary> record = given->mutableCopy();
    // The action's variables are this machine's: whatever a block says of them is not read.
    record->remove("actionContext");
    // Checked on the record before it becomes an object, since the signature covers the record's
    // text together with the timestamp. Changing either makes the check fail.
    bool trusted = KPReminderActionTrust::verify(signedRecordText(*record), timestamp, signature.string());
    RefPtr<KPAction> action;
    try {
        action = KPSerializer().deSerialize(Value(record)).asRef<KPAction>();
    } catch (const Exception& exception) {
        Log::write("Exception occurred: %@, %@", { exception.name(), exception.reason() });
        return nullptr;
    }
    if (!action || !action->isMemberOf(KPAction::staticClass()))
        return nullptr;
    // The uid names the action's files: only the shape the reminders manager hands out is kept.
    if (!isReminderActionUIDShape(action->uid())) {
        // The signature was made over the old uid, so an action given a new one is handled as
        // unverified.
        action->setUid(String(REMINDER_ACTION_UID_PREFIX) + UUID::createString());
        trusted = false;
    }
    if (!trusted) {
        action->setAccessGranted(nullptr);
        action->setPromptToLaunch(true);
        action->setInitialized(false);
    }
    // Variables are looked up by uid, so this must follow the uid check above. Without stored ones
    // the action starts with a context of its own, and actionDidLoad runs last, when everything is
    // in place.
    RefPtr<KPLocalActionContext> variables = KPReminderActionVariables::load(action->uid());
    action->setActionContext(variables ? variables : KPLocalActionContext::initWithActionUID(action->uid()));
    action->actionDidLoad();
    return action;
}

// A record that fails to deserialize is logged and gives null, so the rest of the block is still
// read.
RefPtr<KPLocation> readLocation(const Value& entry)
{
    auto* record = entry.asDictionary();
    if (!record || record->get("$class$").string() != "KPLocation")
        return nullptr;
    try {
        return KPSerializer().deSerialize(entry).asRef<KPLocation>();
    } catch (const Exception& exception) {
        Log::write("Exception occurred: %@, %@", { exception.name(), exception.reason() });
        return nullptr;
    }
}

// Plain data only: objects, arrays, texts, numbers and null, no records made into objects.
bool isPlainData(const Value& value, unsigned depth = 0)
{
    // Bounds the recursion: the outermost value is depth 0, and anything at depth 65 is refused.
    // One refused element fails the whole value, and read then drops the custom data entirely.
    if (depth > 64)
        return false;
    if (auto* dictionary = value.asDictionary()) {
        for (const auto& [key, element] : *dictionary) {
            if (!isPlainData(element, depth + 1))
                return false;
        }
        return true;
    }
    if (auto* array = value.asArray()) {
        for (const auto& element : *array) {
            if (!isPlainData(element, depth + 1))
                return false;
        }
        return true;
    }
    // Dictionaries and arrays were handled above, so an object reaching this point is of some
    // other kind.
    return !value.isObject();
}

} // namespace

namespace KPReminderNotesBlock {

Contents read(const String& notes)
{
    Contents contents;
    KPReminderNotes::Parts parts = KPReminderNotes::split(notes);
    contents.userText = parts.userText;
    auto* block = parts.block.asDictionary();
    // Notes without a block give the person's text and the defaults, with hasBlock left false.
    if (!block)
        return contents;
    contents.hasBlock = true;
    Value timestamp = block->get(KEY_ACTION_TIMESTAMP);
    // Read ahead of the action because it is part of what the signature covers.
    contents.actionTimestamp = timestamp.isNumber() ? timestamp.doubleValue() : 0;
    if (Value action = block->get(KEY_ACTION))
        contents.action = readAction(action, contents.actionTimestamp, block->get(KEY_ACTION_SIGNATURE));
    if (Value flagged = block->get(KEY_FLAGGED); flagged.isNumber())
        contents.flagged = flagged.boolValue();
    if (Value relative = block->get(KEY_RELATIVE_DUE_DATE); relative.isNumber())
        contents.relativeDueDate = relative.intValue();
    if (Value location = block->get(KEY_LOCATION_ALARM))
        contents.locationAlarm = readLocation(location);
    if (Value titleChanged = block->get(KEY_TITLE_CHANGED); titleChanged.isNumber())
        contents.titleChanged = titleChanged.boolValue();
    if (Value customData = block->get(KEY_CUSTOM_DATA); customData.isDictionary() && isPlainData(customData))
        contents.customData = customData.asDictionary();
    if (auto* tags = block->get(KEY_TAGS).asArray()) {
        for (const auto& tag : *tags) {
            if (tag.isString() && !tag.string().isEmpty())
                contents.tags.insert(tag.string());
        }
    }
    return contents;
}

// Applies the same checks as read. An action whose uid has the wrong shape gets a fresh one on
// each call, so two calls on the same notes return different uids.
RefPtr<KPAction> actionOf(const String& notes)
{
    KPReminderNotes::Parts parts = KPReminderNotes::split(notes);
    auto* block = parts.block.asDictionary();
    if (!block || !block->get(KEY_ACTION))
        return nullptr;
    Value timestamp = block->get(KEY_ACTION_TIMESTAMP);
    return readAction(block->get(KEY_ACTION), timestamp.isNumber() ? timestamp.doubleValue() : 0, block->get(KEY_ACTION_SIGNATURE));
}

// Not a pure conversion: writing an action also saves its variables on this machine.
String compose(const String& userText, const Written& written)
{
    KPSerializer serializer;
    auto block = Dictionary::create();
    if (written.action) {
        RefPtr<Dictionary> record = serializer.serialize(Value(written.action), {}).asDictionary();
        if (record) {
            record = record->mutableCopy();
            // Removed before signing, just as readAction removes it before verifying, so both see
            // the same text.
            record->remove("actionContext");
            block->set(KEY_ACTION, Value(record));
            block->set(KEY_ACTION_TIMESTAMP, written.actionTimestamp);
            String signature = KPReminderActionTrust::sign(signedRecordText(*record), written.actionTimestamp);
            // When signing yields nothing, the key is left out and the action is written unsigned.
            if (!signature.isEmpty())
                block->set(KEY_ACTION_SIGNATURE, signature);
            // The record no longer carries the variables, so they are stored here for readAction
            // to load by uid.
            KPReminderActionVariables::save(*written.action);
        }
    }
    if (written.flagged)
        block->set(KEY_FLAGGED, true);
    // Zero is left out and comes back as the default 0; -1 is written.
    if (written.relativeDueDate)
        block->set(KEY_RELATIVE_DUE_DATE, written.relativeDueDate);
    if (written.locationAlarm)
        block->set(KEY_LOCATION_ALARM, serializer.serialize(Value(written.locationAlarm), {}));
    if (written.titleChanged)
        block->set(KEY_TITLE_CHANGED, true);
    if (written.customData)
        block->set(KEY_CUSTOM_DATA, serializer.serialize(Value(written.customData), {}));
    if (!written.tags.empty()) {
        auto tags = Array::create();
        for (const auto& tag : written.tags)
            tags->append(tag);
        block->set(KEY_TAGS, Value(tags));
    }
    SerializationError error;
    auto json = JSONWriter::write(Value(block), false, &error);
    // On failure the person's text is returned alone, without a marker or any of the values.
    if (!json) {
        Log::write("Unable to write the notes block: %@", { error.description() });
        return userText;
    }
    // Null text becomes empty, so the result starts with the marker. The block is appended even
    // when no key was set, so the caller decides whether one is needed.
    return (userText.isNull() ? String::empty() : userText) + KPReminderNotes::marker + String::fromUTF8(*json);
}

} // namespace KPReminderNotesBlock
