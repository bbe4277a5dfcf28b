/*
 * Keeps the fields that lists and lookups need beside an action that is read from the store on
 * first demand. initWithAction() copies those fields out of an action at hand, while an entry with
 * just a uid and a data source gets its action through action(). Children are held twice, in an
 * ordered list and in a map by slot text: operations that change the list also refill, patch or
 * empty the map, and actionsBySlot() rebuilds it when the two sizes differ. One recursive lock
 * covers both, and it is released before a child's action is loaded or a context is called.
 */
#include "model/KPActionEntry.h"

#include "engine/KPLocalActionContext.h"
#include "model/KPAction.h"
#include "model/KPActionDataSource.h"
#include "model/KPSchedule.h"
#include "model/KPSerializer.h"
#include "runtime/Array.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Dictionary.h"

using namespace Orvex;

// maxSlot is registered with a getter alone, so it cannot be set by property name, and store()
// does not write it.
ORVEX_DEFINE_CLASS(
    KPActionEntry, b.property<&KPActionEntry::scheduled, &KPActionEntry::setScheduled>("scheduled");
    b.property<&KPActionEntry::hasLocation, &KPActionEntry::setHasLocation>("hasLocation");
    b.property<&KPActionEntry::actionSlot, &KPActionEntry::setActionSlot>("actionSlot");
    b.property<&KPActionEntry::maxSlot>("maxSlot");
    b.property<&KPActionEntry::actionUID, &KPActionEntry::setActionUID>("actionUID");
    b.property<&KPActionEntry::actionShortUID, &KPActionEntry::setActionShortUID>("actionShortUID");
    b.property<&KPActionEntry::acceptFileExtensions, &KPActionEntry::setAcceptFileExtensions>("acceptFileExtensions");
    b.property<&KPActionEntry::family, &KPActionEntry::setFamily>("family");
    b.property<&KPActionEntry::tags, &KPActionEntry::setTags>("tags");
    b.property<&KPActionEntry::badgeText, &KPActionEntry::setBadgeText>("badgeText");
    b.property<&KPActionEntry::actionEntries, &KPActionEntry::setActionEntries>("actionEntries");
    b.property<&KPActionEntry::nfcTagID, &KPActionEntry::setNfcTagID>("nfcTagID");
    b.conforms(KPSerializableProtocols::serializable))

KPActionEntry::KPActionEntry() = default;

// Defaulted here, where the action and data source types are complete; the header just
// forward-declares them.
KPActionEntry::~KPActionEntry() = default;

String KPActionEntry::slotKey(int32_t slot)
{
    return String::number(static_cast<int64_t>(slot));
}

// A null action still yields an entry: it has default fields, no data source and the given
// children.
RefPtr<KPActionEntry> KPActionEntry::entryWithAction(
    const RefPtr<KPActionBase>& action, RefPtr<Array> childEntries, KPActionDataSource* dataSource)
{
    auto entry = make<KPActionEntry>();
    entry->initWithAction(action, dataSource);
    entry->setActionEntries(std::move(childEntries));
    return entry;
}

void KPActionEntry::initWithAction(const RefPtr<KPActionBase>& object, KPActionDataSource* dataSource)
{
    if (!object)
        return;
    // The fields are snapshots. A later change to the action does not reach them until this runs
    // again or a setter is called.
    m_actionSlot = object->slot();
    setAction(object);
    m_dataSource = dataSource;
    m_actionUID = object->uid();
    m_maxSlot = -1;
    m_actionShortUID = object->shortUID();
    m_nfcTagID = object->nfcTagID();
    // A folder is not a KPAction, so these fields keep their previous values for it.
    if (auto* action = dynamic_cast<KPAction*>(object.get())) {
        m_acceptFileExtensions = action->acceptFileExtensions();
        auto schedule = action->schedule();
        // A schedule that exists but is switched off counts as unscheduled.
        m_scheduled = schedule && schedule->enabled();
        m_hasLocation = static_cast<bool>(action->location());
        m_family = action->family();
        m_tags = action->tags();
        m_badgeText = action->badgeText();
    }
}

// The record is read without the entry's lock: the store may hold its suite's transaction while it waits
// for this lock, and reading the record needs that suite. Two threads that load at once keep the first.
RefPtr<KPActionBase> KPActionEntry::action()
{
    String uid;
    {
        // The uid is copied under the lock so that the load below works on a stable value once the
        // lock is released.
        std::lock_guard lock(m_lock);
        if (m_action)
            return m_action;
        uid = m_actionUID;
    }
    auto store = dataSource();
    RefPtr<KPActionBase> loaded = store ? store->loadAction(uid) : nullptr;
    std::lock_guard lock(m_lock);
    // Tested again because another thread may have set an action during the load; that one wins
    // and this thread's record is dropped. The back link is set just on the action that is kept.
    if (!m_action && loaded) {
        m_action = loaded;
        m_action->setActionEntry(this);
    }
    return m_action;
}

RefPtr<KPActionBase> KPActionEntry::loadedAction() const
{
    std::lock_guard lock(m_lock);
    return m_action;
}

void KPActionEntry::setAction(RefPtr<KPActionBase> action)
{
    std::lock_guard lock(m_lock);
    m_action = std::move(action);
    if (m_action)
        m_action->setActionEntry(this);
}

RefPtr<KPActionBase> KPActionEntry::actionBySlot(int32_t slot)
{
    RefPtr<KPActionEntry> child;
    {
        // actionsBySlot() takes the same lock again, which works because it is recursive. The
        // child is held by a counted reference, so its action can be loaded after this entry's
        // lock is released.
        std::lock_guard lock(m_lock);
        auto map = actionsBySlot();
        child = map ? map->get(slotKey(slot)).asRef<KPActionEntry>() : nullptr;
    }
    return child ? child->action() : nullptr;
}

RefPtr<Dictionary> KPActionEntry::actionsBySlot()
{
    std::lock_guard lock(m_lock);
    size_t mapCount = m_actionsBySlot ? m_actionsBySlot->count() : 0;
    size_t childCount = m_actionEntries ? m_actionEntries->count() : 0;
    // Equal sizes are taken to mean that the map is current. After removeActionEntry() on a folder
    // of three, the list has 2 children and the map 0, so the map is filled again here. A child
    // whose slot was changed through setActionSlot() leaves both sizes alone and keeps its old
    // key.
    if (mapCount != childCount) {
        if (!m_actionsBySlot)
            m_actionsBySlot = Dictionary::create();
        for (const auto& element : *m_actionEntries) {
            if (auto* child = element.as<KPActionEntry>())
                m_actionsBySlot->set(slotKey(child->actionSlot()), element);
        }
        m_maxSlot = -1;
    }
    return m_actionsBySlot;
}

void KPActionEntry::setActionsBySlot(RefPtr<Dictionary> map)
{
    std::lock_guard lock(m_lock);
    m_actionsBySlot = std::move(map);
}

RefPtr<Array> KPActionEntry::actionEntries() const
{
    std::lock_guard lock(m_lock);
    return m_actionEntries;
}

void KPActionEntry::setActionEntries(RefPtr<Array> entries)
{
    std::lock_guard lock(m_lock);
    m_actionEntries = std::move(entries);
    m_maxSlot = -1;
    // A fresh map is made even for a null list, so the sizes agree at 0 and actionsBySlot()
    // returns an empty map instead of null.
    m_actionsBySlot = Dictionary::create();
    if (!m_actionEntries)
        return;
    for (const auto& element : *m_actionEntries) {
        // Elements that are not entries stay in the list but get no key. When two children share a
        // slot, the later one holds the key.
        if (auto* child = element.as<KPActionEntry>())
            m_actionsBySlot->set(slotKey(child->actionSlot()), element);
    }
}

void KPActionEntry::putInSlotMap(const RefPtr<KPActionEntry>& child)
{
    if (!m_actionsBySlot)
        m_actionsBySlot = Dictionary::create();
    m_actionsBySlot->set(slotKey(child->actionSlot()), child);
}

void KPActionEntry::addActionEntry(const RefPtr<KPActionEntry>& child)
{
    if (!child)
        return;
    std::lock_guard lock(m_lock);
    if (!m_actionEntries)
        m_actionEntries = Array::create();
    // No check for duplicates: adding the same child twice lists it twice under a single key.
    m_actionEntries->append(child);
    putInSlotMap(child);
}

void KPActionEntry::removeActionEntry(const RefPtr<KPActionEntry>& child)
{
    if (!child)
        return;
    std::lock_guard lock(m_lock);
    if (m_actionEntries)
        m_actionEntries->removeValue(child);
    // The child passed in may be another object with the same uid and a different slot, so its
    // slot cannot tell which key to drop. Emptying the whole map makes the sizes differ while
    // children remain, and the next actionsBySlot() refills it.
    if (m_actionsBySlot)
        m_actionsBySlot->removeAll();
}

void KPActionEntry::updateActionEntry(const RefPtr<KPActionEntry>& child, int32_t slot)
{
    if (!child)
        return;
    std::lock_guard lock(m_lock);
    if (!m_actionEntries)
        m_actionEntries = Array::create();
    String key = slotKey(slot);
    Value previous = m_actionsBySlot ? m_actionsBySlot->get(key) : Value();
    // The old child goes before the new one is appended. Removal matches by uid, so in the
    // opposite order a replacement with the same uid would be removed too. The new child ends up
    // last in the list, whatever the position of the old one.
    if (previous)
        m_actionEntries->removeValue(previous);
    m_actionEntries->append(child);
    if (m_actionsBySlot)
        m_actionsBySlot->remove(key);
    // The child is filed under its own actionSlot, not under the slot argument. Replacing slot 2
    // with a child whose actionSlot is 5 drops key "2" and sets key "5".
    putInSlotMap(child);
}

bool KPActionEntry::isAvailableForUTIs(const std::vector<String>& utis) const
{
    return KPAction::isAvailableForUTIs(utis, m_acceptFileExtensions);
}

void KPActionEntry::clearCachedData()
{
    RefPtr<KPActionBase> held;
    {
        std::lock_guard lock(m_lock);
        // The reference keeps the action alive while its context is called without the entry's
        // lock.
        held = m_action;
    }
    auto* action = dynamic_cast<KPAction*>(held.get());
    if (auto context = action ? action->actionContext() : nullptr)
        context->clearCachedData();
}

bool KPActionEntry::isEqual(const Object& other) const
{
    if (this == &other)
        return true;
    // The exact class is compared first, which makes the static_cast below valid.
    if (&other.classInfo() != &classInfo())
        return false;
    return isEqualToEntry(static_cast<const KPActionEntry*>(&other));
}

bool KPActionEntry::isEqualToEntry(const KPActionEntry* other) const
{
    if (!other)
        return false;
    return other == this || other->m_actionUID == m_actionUID;
}

size_t KPActionEntry::hash() const
{
    // Has to use the same field as isEqualToEntry(), so that equal entries hash alike. Changing
    // the uid of an entry that sits in a hashed container would make it unfindable there.
    return m_actionUID.hash();
}

RefPtr<KPActionDataSource> KPActionEntry::dataSource() const
{
    // The entry does not keep its store alive. Once the store is gone this is null, and action()
    // returns just what is already held.
    return m_dataSource.strongRef();
}

void KPActionEntry::setDataSource(KPActionDataSource* dataSource)
{
    m_dataSource = dataSource;
}

RefPtr<Dictionary> KPActionEntry::store(const Value&) const
{
    auto record = Dictionary::create();
    // The keys below, apart from the class name, match the property names registered above; rename
    // them together.
    record->set("$class$", className());
    record->set("actionUID", m_actionUID);
    record->set("actionShortUID", m_actionShortUID);
    record->set("actionSlot", KPSerializer::objectForIntValue(m_actionSlot));
    record->set("acceptFileExtensions", m_acceptFileExtensions);
    record->set("scheduled", KPSerializer::objectForBoolValue(m_scheduled));
    record->set("hasLocation", KPSerializer::objectForBoolValue(m_hasLocation));
    record->set("family", m_family);
    record->set("tags", m_tags);
    record->set("badgeText", m_badgeText);
    record->set("nfcTagID", m_nfcTagID);
    if (auto children = actionEntries())
        record->set("actionEntries", KPSerializer().serialize(children, {}));
    return record;
}

RefPtr<Object> KPActionEntry::clone() const
{
    // The loaded action is not copied, so the clone fetches its own through the data source when
    // asked.
    auto copy = make<KPActionEntry>();
    copy->m_scheduled = m_scheduled;
    copy->m_hasLocation = m_hasLocation;
    copy->m_actionSlot = m_actionSlot;
    copy->m_maxSlot = m_maxSlot;
    copy->m_dataSource = m_dataSource.strongRef();
    copy->m_actionUID = m_actionUID;
    copy->m_actionShortUID = m_actionShortUID;
    copy->m_acceptFileExtensions = m_acceptFileExtensions;
    copy->m_family = m_family;
    copy->m_tags = m_tags;
    copy->m_badgeText = m_badgeText;
    copy->m_nfcTagID = m_nfcTagID;
    // The clone gets its own list, so adding or removing children there leaves this entry's list
    // alone. setActionEntries() also builds the clone's slot map and sets its maxSlot back to -1.
    if (auto children = actionEntries())
        copy->setActionEntries(children->mutableCopy());
    return copy;
}
