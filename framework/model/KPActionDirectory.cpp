/*
 * Keeps two catalogues of actions, a main one and the user's own, each read from a JSON file when
 * first needed, and serves lists filtered from the main one. Functions ending in Locked expect
 * m_lock to be held, while getDirectoryEntries takes it by itself and so is called before locking.
 * An edit changes the list in memory and then writes the whole catalogue to the user's folder. A
 * file that exists but cannot be read gives null instead of an empty list, and that null is
 * carried through to the store step.
 */
#include "model/KPActionDirectory.h"

#include "fs/FileSystem.h"
#include "fs/Paths.h"
#include "model/KPAction.h"
#include "model/KPActionDataSource.h"
#include "model/KPActionDirectoryEntry_Action.h"
#include "model/KPActionDirectoryEntry_Group.h"
#include "model/KPActionIcon.h"
#include "model/KPJSONSerializer.h"
#include "runtime/Array.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Exception.h"
#include "runtime/Log.h"
#include "time/Locale.h"
#include <algorithm>
#include <vector>

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPActionDirectory)

namespace {

String appDataFolder(const char* name)
{
    return Paths::join(KPActionDataSource::appDataFolder(), name);
}

String displayNameOf(const Value& element)
{
    auto* entry = element.as<KPActionDirectoryEntry>();
    return entry ? entry->displayName() : String();
}

} // namespace

RefPtr<KPActionDirectory> KPActionDirectory::actionDirectory()
{
    static RefPtr<KPActionDirectory> instance = make<KPActionDirectory>();
    return instance;
}

String KPActionDirectory::actionDirectoryFolder()
{
    return appDataFolder("Action Directory");
}

String KPActionDirectory::sampleActionsFolder()
{
    return appDataFolder("Sample Actions");
}

String KPActionDirectory::userActionDirectoryFolder()
{
    return Paths::join(Paths::documentsFolder(), "Actions");
}

RefPtr<KPActionDataSource> KPActionDirectory::dataSource()
{
    return KPActionDataSource::dataSource();
}

RefPtr<Array> KPActionDirectory::getDirectoryEntries(int32_t actionDirectoryType)
{
    // Main and User give the live lists, which the edit functions change in place, not copies. The
    // derived kinds take the lock inside derivedEntries, so it is not taken here for them. An
    // unknown type gives null.
    switch (actionDirectoryType) {
    case Main: {
        std::lock_guard lock(m_lock);
        return mainEntriesLocked();
    }
    case User: {
        std::lock_guard lock(m_lock);
        return userEntriesLocked();
    }
    case Installed:
        return derivedEntries(m_installedDirectoryEntries, &KPActionDirectory::obtainInstalledDirectoryEntries);
    case New:
        return derivedEntries(m_newDirectoryEntries, &KPActionDirectory::obtainNewDirectoryEntries);
    case Featured:
        return derivedEntries(m_featuredDirectoryEntries, &KPActionDirectory::obtainFeaturedDirectoryEntries);
    default:
        return nullptr;
    }
}

void KPActionDirectory::collectActions(const Array* entries, std::vector<RefPtr<KPAction>>& actions)
{
    if (!entries)
        return;
    for (const auto& element : *entries) {
        if (auto* entry = element.as<KPActionDirectoryEntry_Action>()) {
            if (auto action = entry->action())
                actions.push_back(action);
        } else if (auto* group = element.as<KPActionDirectoryEntry_Group>()) {
            collectActions(group->entries().get(), actions);
        }
    }
}

// Read from the files each time: another process may have added to a catalogue since this one loaded it.
std::optional<std::vector<RefPtr<KPAction>>> KPActionDirectory::actionsInUse()
{
    std::vector<RefPtr<KPAction>> actions;
    const String files[] = {
        Paths::join(userActionDirectoryFolder(), fileForMainActionDirectory()),
        Paths::join(actionDirectoryFolder(), fileForMainActionDirectory()),
        Paths::join(userActionDirectoryFolder(), fileForUserActionDirectory()),
    };
    for (const auto& file : files) {
        if (!FileSystem::fileExists(file))
            continue;
        auto entries = loadActionDirectoryEntries(file);
        // One unreadable file spoils the whole answer: nullopt tells the caller that the set is
        // unknown, where a shorter list would pass actions off as unused. A missing file is
        // skipped instead, as it holds nothing.
        if (!entries)
            return std::nullopt;
        collectActions(entries.get(), actions);
    }
    // The lists in memory are added as they stand, without loading them, since they may hold
    // entries no file has. An action found in both places is listed twice.
    std::lock_guard lock(m_lock);
    collectActions(m_allDirectoryEntries.get(), actions);
    collectActions(m_hiddenDirectoryEntries.get(), actions);
    collectActions(m_userDirectoryEntries.get(), actions);
    return actions;
}

RefPtr<Array> KPActionDirectory::mainEntriesLocked()
{
    if (m_allLoaded)
        return m_allDirectoryEntries;
    // Set before reading, so a failed read is not tried again while the flag stands.
    m_allLoaded = true;
    String path = Paths::join(userActionDirectoryFolder(), fileForMainActionDirectory());
    // The user's copy of the catalogue comes first, and the one in the application's folder stands
    // in only when there is none.
    if (!FileSystem::fileExists(path))
        path = Paths::join(actionDirectoryFolder(), fileForMainActionDirectory());
    auto entries = loadActionDirectoryEntries(path);
    if (!entries)
        return nullptr;
    sortActionDirectoryEntries(*entries);

    String region = Locale::regionCode();
    auto shown = Array::create();
    auto hidden = Array::create();
    for (const auto& element : *entries) {
        // Only groups can be excluded by region; a single action at the top level is always shown.
        // Excluded groups are kept aside instead of dropped, because a store has to write them
        // back.
        auto* group = element.as<KPActionDirectoryEntry_Group>();
        (group && group->isExcludedInRegion(region) ? hidden : shown)->append(element);
    }
    m_allDirectoryEntries = shown;
    m_hiddenDirectoryEntries = hidden;
    return m_allDirectoryEntries;
}

RefPtr<Array> KPActionDirectory::userEntriesLocked()
{
    if (m_userLoaded)
        return m_userDirectoryEntries;
    m_userLoaded = true;
    m_userDirectoryEntries
        = loadActionDirectoryEntries(Paths::join(userActionDirectoryFolder(), fileForUserActionDirectory()));
    return m_userDirectoryEntries;
}

// The first argument is the member that caches the result, the second the method that fills it.
// The obtain methods ask for the main list and take the lock in doing so, which is one more reason
// not to hold it during the call.
RefPtr<Array> KPActionDirectory::derivedEntries(RefPtr<Array>& kept, RefPtr<Array> (KPActionDirectory::*obtain)())
{
    {
        std::lock_guard lock(m_lock);
        if (kept)
            return kept;
    }
    // Computed without the lock: the installed test asks the host support, which may take its time.
    auto computed = (this->*obtain)();
    std::lock_guard lock(m_lock);
    if (!kept)
        kept = computed;
    return kept;
}

RefPtr<Array> KPActionDirectory::obtainDirectoryEntries(const Array* entries, const Filter& filter)
{
    auto result = Array::create();
    if (!entries)
        return result;
    for (const auto& element : *entries) {
        if (auto* action = element.as<KPActionDirectoryEntry_Action>()) {
            if (filter(*action))
                result->append(element);
            continue;
        }
        auto* group = element.as<KPActionDirectoryEntry_Group>();
        if (!group)
            continue;
        // The original group is not changed: one with accepted entries is rebuilt as a new group
        // with the same name, description and icon, and one without is left out. A group of five
        // entries, two of them accepted, yields a new group of two. Only actions directly in the
        // group are tested, not groups inside it.
        auto accepted = Array::create();
        for (const auto& inner : *group->entries()) {
            auto* innerAction = inner.as<KPActionDirectoryEntry_Action>();
            if (innerAction && filter(*innerAction))
                accepted->append(inner);
        }
        if (!accepted->isEmpty()) {
            result->append(KPActionDirectoryEntry_Group::entryWithName(
                group->name(), group->description(), group->actionIcon(), accepted.get()));
        }
    }
    sortActionDirectoryEntries(*result);
    return result;
}

RefPtr<Array> KPActionDirectory::obtainInstalledDirectoryEntries()
{
    auto main = getDirectoryEntries(Main);
    auto snapshot = main ? main->copy() : nullptr;
    return obtainDirectoryEntries(snapshot.get(), [](const KPActionDirectoryEntry_Action& entry) {
        auto action = entry.action();
        return action && action->isAvailable();
    });
}

RefPtr<Array> KPActionDirectory::obtainNewDirectoryEntries()
{
    auto main = getDirectoryEntries(Main);
    auto snapshot = main ? main->copy() : nullptr;
    return obtainDirectoryEntries(snapshot.get(),
        [](const KPActionDirectoryEntry_Action& entry) { return entry.newAction() || entry.updatedAction(); });
}

RefPtr<Array> KPActionDirectory::obtainFeaturedDirectoryEntries()
{
    auto main = getDirectoryEntries(Main);
    auto snapshot = main ? main->copy() : nullptr;
    return obtainDirectoryEntries(
        snapshot.get(), [](const KPActionDirectoryEntry_Action& entry) { return entry.featuredAction(); });
}

void KPActionDirectory::resetInstalledDirectoryEntries()
{
    // Only the installed list is dropped, to be computed afresh on the next request; the new and
    // featured lists do not depend on what is installed and stay.
    std::lock_guard lock(m_lock);
    m_installedDirectoryEntries = nullptr;
}

RefPtr<KPActionDirectoryEntry_Action> KPActionDirectory::entryForIdentifier(
    const String& identifier, String (KPActionDirectoryEntry_Action::*getter)() const)
{
    if (identifier.isEmpty())
        return nullptr;
    // Identifiers are matched in any letter case, as the action store and links match them.
    auto matches
        = [&](const KPActionDirectoryEntry_Action& entry) { return (entry.*getter)().equalsIgnoringCase(identifier); };
    std::lock_guard lock(m_lock);
    auto main = mainEntriesLocked();
    if (!main)
        return nullptr;
    // A top-level match ends the search. A match inside a group is only remembered, so a later
    // top-level entry still wins over it, and of several groups with a match the last one counts.
    RefPtr<KPActionDirectoryEntry_Action> found;
    for (const auto& element : *main) {
        if (auto* action = element.as<KPActionDirectoryEntry_Action>()) {
            if (matches(*action))
                return action;
            continue;
        }
        auto* group = element.as<KPActionDirectoryEntry_Group>();
        if (!group)
            continue;
        for (const auto& inner : *group->entries()) {
            auto* innerAction = inner.as<KPActionDirectoryEntry_Action>();
            if (innerAction && matches(*innerAction)) {
                found = innerAction;
                break;
            }
        }
    }
    return found;
}

RefPtr<KPActionDirectoryEntry_Action> KPActionDirectory::actionDirectoryEntryForUID(const String& uid)
{
    return entryForIdentifier(uid, &KPActionDirectoryEntry_Action::uid);
}

RefPtr<KPActionDirectoryEntry_Action> KPActionDirectory::actionDirectoryEntryForShortUID(const String& shortUID)
{
    return entryForIdentifier(shortUID, &KPActionDirectoryEntry_Action::shortUID);
}

RefPtr<Array> KPActionDirectory::getDirectoryEntriesForTag(const String& tag)
{
    auto main = getDirectoryEntries(Main);
    auto snapshot = main ? main->copy() : nullptr;
    return obtainDirectoryEntries(snapshot.get(), [&tag](const KPActionDirectoryEntry_Action& entry) {
        auto tags = entry.tagArray();
        return tags && tags->contains(tag);
    });
}

RefPtr<Array> KPActionDirectory::tags()
{
    std::vector<String> all;
    {
        std::lock_guard lock(m_lock);
        if (auto main = mainEntriesLocked()) {
            for (const auto& element : *main) {
                auto* entry = element.as<KPActionDirectoryEntry>();
                auto entryTags = entry ? entry->tagArray() : nullptr;
                if (!entryTags)
                    continue;
                for (const auto& tag : *entryTags) {
                    if (tag.isString())
                        all.push_back(tag.string());
                }
            }
        }
    }
    std::sort(all.begin(), all.end(), [](const String& a, const String& b) { return a < b; });
    // unique removes only neighbouring duplicates, so the sort has to come first: b, a, b becomes
    // a, b, b and then a, b.
    all.erase(std::unique(all.begin(), all.end()), all.end());
    auto result = Array::create();
    for (auto& tag : all)
        result->append(std::move(tag));
    return result;
}

RefPtr<Array> KPActionDirectory::actionsForUTIs(const Array* utis)
{
    std::vector<String> identifiers;
    // A null list means no filtering by type at all; an empty list still filters, with no
    // identifiers to match.
    if (utis) {
        for (const auto& uti : *utis) {
            if (uti.isString())
                identifiers.push_back(uti.string());
        }
    }
    // The entries are gathered under the lock but asked for their actions only after it is
    // released, so the availability tests do not hold up other threads.
    std::vector<RefPtr<KPActionDirectoryEntry_Action>> candidates;
    {
        std::lock_guard lock(m_lock);
        if (auto main = mainEntriesLocked()) {
            for (const auto& element : *main) {
                if (auto* action = element.as<KPActionDirectoryEntry_Action>()) {
                    candidates.push_back(action);
                    continue;
                }
                if (auto* group = element.as<KPActionDirectoryEntry_Group>()) {
                    for (const auto& inner : *group->entries()) {
                        if (auto* innerAction = inner.as<KPActionDirectoryEntry_Action>())
                            candidates.push_back(innerAction);
                    }
                }
            }
        }
    }
    std::vector<std::pair<String, RefPtr<KPAction>>> actions;
    for (const auto& entry : candidates) {
        auto action = entry->action();
        if (!action || (utis && !action->isAvailableForUTIs(identifiers)))
            continue;
        if (auto copy = entry->createAction())
            actions.emplace_back(copy->displayName(), copy);
    }
    std::stable_sort(actions.begin(), actions.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    auto result = Array::create();
    for (auto& [name, action] : actions)
        result->append(Value(action));
    return result;
}

RefPtr<KPActionDirectoryEntry_Action> KPActionDirectory::addToMyActions(const KPAction& action)
{
    return addEntryForAction(action, User);
}

RefPtr<KPActionDirectoryEntry_Action> KPActionDirectory::addEntryForAction(
    const KPAction& action, int32_t actionDirectoryType)
{
    auto entry = KPActionDirectoryEntry_Action::actionWithAction(action.cloneAsNewCopyContext());
    addEntry(entry, actionDirectoryType);
    return entry;
}

RefPtr<KPActionDirectoryEntry> KPActionDirectory::addEntry(
    RefPtr<KPActionDirectoryEntry> entry, int32_t actionDirectoryType)
{
    if (!entry)
        return nullptr;
    if (auto list = getDirectoryEntries(actionDirectoryType)) {
        std::lock_guard lock(m_lock);
        list->append(Value(entry));
    }
    // For the derived kinds the entry stays in the list in memory only, since
    // storeDirectoryEntries writes just Main and User.
    storeDirectoryEntries(actionDirectoryType);
    return entry;
}

void KPActionDirectory::removeActionDirectoryEntry(
    const KPActionDirectoryEntry& entry, KPActionDirectoryEntry_Group* group, int32_t actionDirectoryType)
{
    Value target(const_cast<KPActionDirectoryEntry*>(&entry));
    // An entry inside a group is removed through the group, as the search below sees only the top
    // level of the list.
    if (group) {
        std::lock_guard lock(m_lock);
        group->removeEntry(target);
    } else if (auto list = getDirectoryEntries(actionDirectoryType)) {
        std::lock_guard lock(m_lock);
        int32_t index = list->indexOf(target);
        if (index >= 0)
            list->remove(index);
    }
    storeDirectoryEntries(actionDirectoryType);
}

void KPActionDirectory::updateActionDirectoryEntry(
    const KPActionDirectoryEntry&, KPActionDirectoryEntry_Group*, int32_t actionDirectoryType)
{
    // The entry and the group are not looked at: the whole catalogue is written, and a change
    // already made to an entry in the list goes with it.
    storeDirectoryEntries(actionDirectoryType);
}

void KPActionDirectory::moveUserActionDirectoryEntry(RefPtr<KPActionDirectoryEntry> entry, int64_t fromIndex,
    int64_t toIndex, KPActionDirectoryEntry_Group* group, int32_t actionDirectoryType)
{
    if (group) {
        std::lock_guard lock(m_lock);
        group->moveEntry(Value(entry), fromIndex, toIndex);
    } else if (auto list = getDirectoryEntries(actionDirectoryType)) {
        std::lock_guard lock(m_lock);
        auto count = static_cast<int64_t>(list->count());
        // toIndex is the place after the removal: moving A in [A, B, C] from 0 to 2 leaves [B, C],
        // and A inserted at 2 gives [B, C, A]. The entry must be the one at fromIndex, since
        // whatever stands there is removed. An index out of range changes nothing.
        if (entry && fromIndex >= 0 && fromIndex < count && toIndex >= 0 && toIndex < count) {
            list->remove(static_cast<size_t>(fromIndex));
            list->insert(Value(entry), static_cast<size_t>(toIndex));
        }
    }
    storeDirectoryEntries(actionDirectoryType);
}

void KPActionDirectory::storeDirectoryEntries(int32_t actionDirectoryType)
{
    RefPtr<Array> entries;
    String file;
    {
        std::lock_guard lock(m_lock);
        if (actionDirectoryType == Main) {
            auto main = mainEntriesLocked();
            if (main) {
                entries = main->mutableCopy();
                // The hidden groups go back in, or storing in a region that excludes them would
                // delete them from the file.
                if (m_hiddenDirectoryEntries)
                    entries->appendAll(*m_hiddenDirectoryEntries);
                // Sorting works on the copy. For Main an order made by hand at the top level is
                // therefore not kept in the file, whereas the User list is written in its own
                // order.
                sortActionDirectoryEntries(*entries);
            }
            file = fileForMainActionDirectory();
        } else if (actionDirectoryType == User) {
            auto user = userEntriesLocked();
            entries = user ? user->copy() : nullptr;
            file = fileForUserActionDirectory();
        }
    }
    // A list that could not be read is never written: that would replace the file with nothing.
    if (!entries)
        return;
    // The main catalogue goes to the user's folder as well, even when it was read from the
    // application's, whose file stays as it is. The lock is already released, so other threads do
    // not wait for the disk.
    String folder = userActionDirectoryFolder();
    String error;
    if (!FileSystem::isDirectory(folder) && !FileSystem::createDirectory(folder, &error))
        Log::write("Unable to create a directory: %@", { error });
    storeActionDirectoryEntries(*entries, Paths::join(folder, file));
}

bool KPActionDirectory::storeActionDirectoryEntries(const Array& entries, const String& path)
{
    auto json = KPJSONSerializer().serializeToUTF8(Value(const_cast<Array*>(&entries)), false, {});
    if (!json || !FileSystem::writeAtomically(path, *json)) {
        Log::write("Unable to save directory entries to file '%@'", { path });
        return false;
    }
    return true;
}

RefPtr<Array> KPActionDirectory::loadActionDirectoryEntries(const String& path)
{
    // A missing file and an unreadable one differ: the first gives an empty list that can be
    // filled and stored, so a first user entry creates the file, while the second gives null.
    if (!FileSystem::fileExists(path)) {
        Log::write("Unable to load action directory. File does not exist: %@", { path });
        return Array::create();
    }
    auto data = FileSystem::readFile(path);
    if (!data)
        return nullptr;
    try {
        Value entries = KPJSONSerializer().deSerializeFromNSData(data.get());
        auto* array = entries.asArray();
        if (!array)
            return nullptr;
        // Callers append to the list and sort it in place, so it has to be mutable.
        return array->isMutable() ? RefPtr<Array>(array) : array->mutableCopy();
    } catch (const Exception& exception) {
        Log::exception(exception);
        return nullptr;
    }
}

void KPActionDirectory::sortActionDirectoryEntries(Array& entries)
{
    auto& items = entries.mutableItems();
    std::vector<std::pair<String, Value>> keyed;
    keyed.reserve(items.size());
    // Names are computed once for each element instead of at each comparison. std::move is only a
    // cast here, the item being moved inside emplace_back, so displayNameOf still sees it whole.
    for (auto& item : items)
        keyed.emplace_back(displayNameOf(item), std::move(item));
    // Elements with equal names keep their order, so sorting a sorted list changes nothing. Groups
    // are placed by their own name; the entries inside them are not reordered.
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (size_t index = 0; index < keyed.size(); ++index)
        items[index] = std::move(keyed[index].second);
}
