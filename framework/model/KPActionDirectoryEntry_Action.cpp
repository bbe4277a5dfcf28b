/*
 * Wraps one action as a catalogue entry and answers for it. While an action is held, tags,
 * identifiers and, where it has them, dates are read from it on each call; name and description
 * fall back to it only when the entry's own text is empty. The expanded display name is the one
 * result kept, under its own lock, and setName and setAction drop it. For use outside the
 * catalogue, createAction hands out a separate copy, so the held action stays as it was.
 */
#include "model/KPActionDirectoryEntry_Action.h"

#include "engine/KPBundleDynamicVariable.h"
#include "engine/KPLocalActionContext.h"
#include "model/KPAction.h"
#include "model/KPSerializer.h"
#include "runtime/Array.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Clock.h"
#include "runtime/Dictionary.h"
#include "time/Calendar.h"

using namespace Orvex;

// clang-format off
ORVEX_DEFINE_CLASS(KPActionDirectoryEntry_Action,
    b.property<&KPActionDirectoryEntry_Action::newAction, &KPActionDirectoryEntry_Action::setNewAction>("newAction");
    b.property<&KPActionDirectoryEntry_Action::featuredAction, &KPActionDirectoryEntry_Action::setFeaturedAction>(
        "featuredAction");
    b.property<&KPActionDirectoryEntry_Action::action, &KPActionDirectoryEntry_Action::setAction>("action");
    b.property<&KPActionDirectoryEntry_Action::dateValue, &KPActionDirectoryEntry_Action::setDateValue>(
        "date", "@\"NSDate\"");
    b.property<&KPActionDirectoryEntry_Action::tags, &KPActionDirectoryEntry_Action::setTags>("tags");
    b.property<&KPActionDirectoryEntry_Action::shortUID, &KPActionDirectoryEntry_Action::setShortUID>("shortUID");
    b.property<&KPActionDirectoryEntry_Action::nfcTagID, &KPActionDirectoryEntry_Action::setNfcTagID>("nfcTagID");
    b.property<&KPActionDirectoryEntry_Action::uid, &KPActionDirectoryEntry_Action::setUid>("uid");
    b.property<&KPActionDirectoryEntry_Action::updatedAction>("updatedAction"))
// clang-format on

namespace {

constexpr int32_t updatedDays = 30;

// Gives a null text when the value found for the key is not a string.
String localizedText(const char* key)
{
    Value text = KPBundleDynamicVariable::providerWithBundle({}, true)->valueForUndefinedKey(key);
    return text.isString() ? text.string() : String();
}

} // namespace

KPActionDirectoryEntry_Action::KPActionDirectoryEntry_Action() = default;

KPActionDirectoryEntry_Action::~KPActionDirectoryEntry_Action() = default;

void KPActionDirectoryEntry_Action::initWithAction(RefPtr<KPAction> action)
{
    setAction(std::move(action));
}

RefPtr<KPActionDirectoryEntry_Action> KPActionDirectoryEntry_Action::actionWithAction(RefPtr<KPAction> action)
{
    auto entry = make<KPActionDirectoryEntry_Action>();
    entry->initWithAction(std::move(action));
    return entry;
}

// An empty stored name counts the same as a null one, so setting the name to empty text brings
// back the action's display name.
String KPActionDirectoryEntry_Action::name() const
{
    const String& stored = storedName();
    if (stored.isEmpty() && m_action)
        return m_action->displayName();
    return stored;
}

// The expanded text is built from the name, so it must go whenever the name changes; a new setter
// that affects the name has to clear it as well.
void KPActionDirectoryEntry_Action::setName(String name)
{
    KPActionDirectoryEntry::setName(std::move(name));
    std::lock_guard lock(m_displayNameLock);
    m_displayName = {};
}

// The lock covers only the cached text and is free during the expansion, which calls into the
// action's context. Two threads may therefore both compute the name, and each returns its own
// result. Null marks an empty cache, so a null name is worked out again on each call.
String KPActionDirectoryEntry_Action::displayName() const
{
    {
        std::lock_guard lock(m_displayNameLock);
        if (!m_displayName.isNull())
            return m_displayName;
    }
    String text = name();
    if (m_action) {
        // Names are shown, so only stored variable values are read: no property that loads or computes.
        if (auto context = m_action->actionContext())
            text = context->expandMacroForDisplay(text);
    }
    std::lock_guard lock(m_displayNameLock);
    m_displayName = text;
    return text;
}

String KPActionDirectoryEntry_Action::description() const
{
    const String& stored = storedDescription();
    if (stored.isEmpty() && m_action)
        return m_action->description();
    return stored;
}

RefPtr<Array> KPActionDirectoryEntry_Action::tagArray() const
{
    return KPAction::tagsToArray(tags());
}

// Both the fallback name and the context used for expansion come from the action, so the cached
// text can't outlive it.
void KPActionDirectoryEntry_Action::setAction(RefPtr<KPAction> action)
{
    m_action = std::move(action);
    std::lock_guard lock(m_displayNameLock);
    m_displayName = {};
}

// A date given to setDate shows only when there is no action or the action has neither date.
std::optional<Date> KPActionDirectoryEntry_Action::date() const
{
    if (m_action) {
        if (auto modified = m_action->modifiedDate())
            return modified;
        if (auto created = m_action->createdDate())
            return created;
    }
    return m_date;
}

Value KPActionDirectoryEntry_Action::dateValue() const
{
    auto value = date();
    return value ? Value(*value) : Value();
}

void KPActionDirectoryEntry_Action::setDateValue(Value value)
{
    m_date = value.isDate() ? std::optional<Date>(value.date()) : std::nullopt;
}

// Text given to setTags is kept but not returned while an action is held; shortUID, nfcTagID and
// uid follow the same rule.
String KPActionDirectoryEntry_Action::tags() const
{
    return m_action ? m_action->tags() : m_tags;
}

String KPActionDirectoryEntry_Action::shortUID() const
{
    return m_action ? m_action->shortUID() : m_shortUID;
}

String KPActionDirectoryEntry_Action::nfcTagID() const
{
    return m_action ? m_action->nfcTagID() : m_nfcTagID;
}

String KPActionDirectoryEntry_Action::uid() const
{
    return m_action ? m_action->uid() : m_uid;
}

// An entry dated 1 March at 10:00 counts as updated until 31 March at 10:00, and at that moment no
// longer. A date in the future counts too, since only the end is compared. Without a date the
// answer is false.
bool KPActionDirectoryEntry_Action::updatedAction() const
{
    auto value = date();
    if (!value)
        return false;
    auto end = Calendar::current()->dateByAdding(Calendar::Unit::Day, updatedDays, *value);
    return end && Clock::now() < *end;
}

RefPtr<KPAction> KPActionDirectoryEntry_Action::createAction() const
{
    if (!m_action)
        return nullptr;
    auto copy = m_action->cloneAsNewCopyContext();
    // uid() still gives the catalogue action's identifier here, which ties the new copy to its
    // source.
    copy->setDirectoryActionUID(uid());
    // The grants are copied so that the new action does not share the catalogue action's own
    // collection.
    if (auto granted = m_action->accessGranted())
        copy->setAccessGranted(granted->mutableCopy());
    // Only the author's name is tested: when it is empty, the e-mail is replaced along with it,
    // even if one was set.
    if (copy->authorName().isEmpty()) {
        copy->setAuthorName(localizedText("app_team"));
        copy->setAuthorEmail(localizedText("app_supportEmail"));
    }
    return copy;
}

// Date, tags and identifiers are taken through the accessors, so beside the full action the record
// repeats the action's current values, not the entry's stored ones.
RefPtr<Dictionary> KPActionDirectoryEntry_Action::store(const Value&) const
{
    KPSerializer serializer;
    auto record = storeBase();
    if (m_action)
        record->set("action", serializer.serialize(m_action, {}));
    record->set("newAction", KPSerializer::objectForBoolValue(m_newAction));
    record->set("featuredAction", KPSerializer::objectForBoolValue(m_featuredAction));
    if (auto value = date())
        record->set("date", KPSerializer::objectForDateValue(*value));
    String text = tags();
    if (!text.isEmpty())
        record->set("tags", text);
    text = shortUID();
    if (!text.isEmpty())
        record->set("shortUID", text);
    // Tested for null and not for empty, unlike the texts above, so an empty uid is still written.
    text = uid();
    if (!text.isNull())
        record->set("uid", text);
    return record;
}

// Stored values are copied even when the action hides them, so they reappear if the copy's action
// is set to null. The cached display name is left out, and the copy builds its own on first
// request.
RefPtr<Object> KPActionDirectoryEntry_Action::clone() const
{
    auto copy = make<KPActionDirectoryEntry_Action>();
    copyBaseTo(*copy);
    copy->m_newAction = m_newAction;
    copy->m_featuredAction = m_featuredAction;
    // The temporary from clone() keeps the new object alive until the end of the statement, by
    // which time the field holds its own reference.
    if (m_action)
        copy->m_action = dynamic_cast<KPAction*>(m_action->clone().get());
    copy->m_date = m_date;
    copy->m_tags = m_tags;
    copy->m_shortUID = m_shortUID;
    copy->m_nfcTagID = m_nfcTagID;
    copy->m_uid = m_uid;
    return copy;
}
