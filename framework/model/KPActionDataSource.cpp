#include "model/KPActionDataSource.h"

#include "core/NeverDestroyed.h"
#include "engine/KPActionContextConstants.h"
#include "crypto/UUID.h"
#include "defaults/UserDefaults.h"
#include "engine/KPFamilyActionContext.h"
#include "engine/KPLocalActionContext.h"
#include "engine/KPSystemActionContext.h"
#include "fs/FileSystem.h"
#include "fs/PathText.h"
#include "fs/Paths.h"
#include "model/KPAction.h"
#include "model/KPActionDirectory.h"
#include "model/KPActionEntry.h"
#include "model/KPActionFolder.h"
#include "model/KPActionIcon.h"
#include "model/KPAppDirectoryProvider.h"
#include "model/KPCustomActionIcon.h"
#include "model/KPDataSourceDelegate.h"
#include "model/KPFavoritesProvider.h"
#include "model/KPIconDataSource.h"
#include "model/KPJSONSerializer.h"
#include "model/KPRecentColor.h"
#include "model/KPSchedule.h"
#include "model/KPSerializer.h"
#include "model/KPSettings.h"
#include "model/KPVariableClassSubstitutionRegistry.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Data.h"
#include "runtime/Exception.h"
#include "runtime/Format.h"
#include "runtime/Log.h"
#include "runtime/NumberText.h"
#include "serialization/JSONReader.h"
#include "services/KPLogSupport.h"
#include "services/KPStorageConstants.h"
#include "utilities/KPImageValueHolder.h"
#include "utilities/UIColorExtended.h"
#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPActionDataSource)

namespace {

constexpr const char* legacyIndexFileName = "index.actions";

String upper(const String& text)
{
    return text.isNull() ? text : text.uppercased();
}

bool isEmptyText(const String& text)
{
    return text.isNull() || text.isEmpty();
}

// A uid names a record key and, in the legacy layout and the asset folders, a file: one that could not
// name a file safely is never used.
bool isUsableUID(const String& uid)
{
    return !isEmptyText(uid) && Paths::isPlainFileName(uid) && !uid.startsWith(".");
}

// The uids named by the legacy record files in the folder.
std::vector<String> legacyRecordUIDsIn(const String& folder)
{
    std::vector<String> uids;
    std::error_code error;
    for (std::filesystem::directory_iterator each(folder.utf8(), error), end; !error && each != end;
         each.increment(error)) {
        String name(each->path().filename().string());
        if (PathText::pathExtension(name) == "action")
            uids.push_back(PathText::deletingPathExtension(name));
    }
    return uids;
}

std::optional<Date> dateFromStoredText(const Value& stored)
{
    if (!stored.isString())
        return std::nullopt;
    Value date = KPSerializer::valueForString(stored.string());
    if (!date.isDate())
        return std::nullopt;
    return date.date();
}

String slotKeyOf(const KPActionBase& object)
{
    return KPActionEntry::slotKey(object.slot());
}

// The action context of the record stored under the uid: what other processes wrote of the action's
// variables. Null when nothing is stored or it does not read as an action.
RefPtr<KPActionContext> storedActionContext(UserDefaults& suite, const String& uid)
{
    auto data = suite.dataForKey(uid);
    if (!data)
        return nullptr;
    try {
        KPJSONSerializer serializer;
        Value record = serializer.deSerializeFromNSData(data.get(), true);
        auto* fields = record.asDictionary();
        Value context = fields ? fields->get("actionContext") : Value();
        return context ? serializer.deSerialize(context).asRef<KPActionContext>() : nullptr;
    } catch (const Exception& exception) {
        Log::exception(exception);
        return nullptr;
    }
}

} // namespace

// Holds the store lock for one operation; the delegate calls queued meanwhile are made once the outermost
// scope has released the lock.
class KPActionDataSource::EditScope {
public:
    explicit EditScope(KPActionDataSource& store) : m_store(store)
    {
        m_store.m_lock.lock();
        ++m_store.m_editDepth;
    }
    ~EditScope()
    {
        std::vector<std::function<void(KPActionDataSource&)>> pending;
        if (!--m_store.m_editDepth)
            pending.swap(m_store.m_pendingNotifications);
        m_store.m_lock.unlock();
        for (auto& call : pending)
            call(m_store);
    }
    EditScope(const EditScope&) = delete;
    EditScope& operator=(const EditScope&) = delete;

private:
    KPActionDataSource& m_store;
};

struct KPActionDataSource::ReadLegacyRecords {
    std::unordered_map<String, Value> byUID;
};

KPActionDataSource::KPActionDataSource() : m_actions(Array::create())
{
}

KPActionDataSource::~KPActionDataSource() = default;

// MARK: Shared instance and storage

namespace {

// The substitution registry reads the standard defaults when it is first made; it hears of removed
// actions through this forwarder, so that a process that removes none never opens them.
class SubstitutionRegistryForwarder final : public KPDataSourceDelegate {
public:
    void dataSourceActionRemoved(KPActionDataSource* store, const RefPtr<Object>& action) override
    {
        KPVariableClassSubstitutionRegistry::registry().dataSourceActionRemoved(store, action);
    }
};

} // namespace

RefPtr<KPActionDataSource> KPActionDataSource::dataSource()
{
    static RefPtr<KPActionDataSource> shared;
    static std::once_flag once;
    std::call_once(once, [] {
        auto store = make<KPActionDataSource>();
        store->load();
        store->installBundledFamilyContexts();
        static NeverDestroyed<SubstitutionRegistryForwarder> substitutionRegistry;
        store->addDelegate(&substitutionRegistry.get());
        shared = store;
        KPFamilyActionContext::setActionLookup(
            [](const String& uid) -> RefPtr<Object> { return dataSource()->actionByUID(uid); });
    });
    return shared;
}

// The suite object is kept: opening the file anew for every read would cost far more than the read.
// The data root is read on every call, so a new root gets its own suite object; while the root stays,
// the kept object is the one the suites' registry would hand out.
RefPtr<UserDefaults> KPActionDataSource::userDefaults()
{
    static std::mutex lock;
    static RefPtr<UserDefaults> kept;
    static String keptFolder;
    String folder = Paths::preferencesFolder();
    {
        std::lock_guard guard(lock);
        if (kept && folder == keptFolder)
            return kept;
    }
    auto suite = UserDefaults::suite(suiteName);
    std::lock_guard guard(lock);
    kept = suite;
    keptFolder = folder;
    return suite;
}

void KPActionDataSource::synchronize()
{
    if (auto suite = userDefaults())
        suite->synchronize();
}

String KPActionDataSource::legacyActionsFolder()
{
    return Paths::join(Paths::documentsFolder(), "Actions");
}

String KPActionDataSource::actionIndexFile()
{
    return Paths::join(legacyActionsFolder(), legacyIndexFileName);
}

bool KPActionDataSource::needsMigrationToUserDefaults()
{
    return FileSystem::fileExists(actionIndexFile());
}

String KPActionDataSource::legacyRecordFile(const String& uid)
{
    return legacyRecordFile(legacyActionsFolder(), uid);
}

// The folder is asked for once per walk over many records: finding it makes sure it exists.
String KPActionDataSource::legacyRecordFile(const String& folder, const String& uid)
{
    if (!isUsableUID(uid))
        return {};
    return Paths::join(folder, format("%@.action", { uid }));
}

void KPActionDataSource::offerReadLegacyRecords(const Dictionary* records)
{
    auto offered = std::make_unique<ReadLegacyRecords>();
    if (records) {
        for (const auto& [uid, record] : *records) {
            if (uid.isString())
                offered->byUID.emplace(uid.string(), record);
        }
    }
    std::lock_guard lock(m_legacyLock);
    m_readLegacyRecords = offered->byUID.empty() ? nullptr : std::move(offered);
}

void KPActionDataSource::migrateToUserDefaults()
{
    KPSystemActionContext::reset();
    KPFamilyActionContext::reset();
    // The reset instance comes from the suite: a "system.context" put back by a restore is taken in here,
    // as the first instance of a process takes it in.
    if (auto legacy = KPSystemActionContext::loadFromFile()) {
        legacy->setDirty(true);
        legacy->markAllVariablesChanged();
        legacy->storeToUserDefaults();
        FileSystem::removeItem(KPSystemActionContext::systemContextFile());
        KPSystemActionContext::reset();
    }
    // Only a legacy layout to import replaces the image files: without one they belong to the stored actions.
    if (needsMigrationToUserDefaults())
        KPImageValueHolder::removeAllAssets();
    String legacyImages = Paths::join(Paths::documentsFolder(), FOLDER_IMAGES);
    if (FileSystem::isDirectory(legacyImages) && KPImageValueHolder::importAssetsFromFolder(legacyImages))
        FileSystem::removeItem(legacyImages);
    KPAppDirectoryProvider::appDirectory()->load();
    KPFamilyActionContext::loadFamilyContextsFromFolder();
    if (auto icons = KPIconDataSource::iconDataSource())
        icons->reloadAppIcons();
    auto store = dataSource();
    store->load();
    store->reloadImageValueHolders();
    KPFavoritesProvider::favorites()->reloadUsages();
}

void KPActionDataSource::load()
{
    EditScope scope(*this);
    try {
        if (!needsMigrationToUserDefaults())
            loadActionIndex(true);
        else
            migrateLegacyIndex();
    } catch (const Exception& exception) {
        Log::exception(exception);
    }
    // Records read ahead are good for this load only: later the files may have changed.
    offerReadLegacyRecords(nullptr);
}

// Moves the legacy index and records into the suite. The legacy entries join what the suite holds
// already (another executable may have stored actions there), so nothing stored is lost.
void KPActionDataSource::migrateLegacyIndex()
{
    RefPtr<Array> legacy;
    try {
        auto data = FileSystem::readFile(actionIndexFile());
        legacy = KPJSONSerializer().deSerializeFromNSData(data.get()).asRef<Array>();
    } catch (const Exception& exception) {
        Log::exception(exception);
    }
    std::vector<String> migrated;
    bool committed = performEdit([&] {
        loadActionIndex(true);
        auto added = Array::create();
        for (const auto& element : legacy ? legacy->items() : std::vector<Value>()) {
            auto* entry = element.as<KPActionEntry>();
            if (!entry || !isUsableUID(entry->actionUID()) || m_actionsByUID->contains(upper(entry->actionUID())))
                continue;
            m_actions->append(element);
            added->append(element);
        }
        cacheActionEntries(added, true);
        m_maxSlot = -1;
        storeActionIndexToUserDefaults();
        for (const auto& element : *added) {
            auto* entry = element.as<KPActionEntry>();
            std::vector<KPActionEntry*> entries { entry };
            if (auto children = entry->actionEntries()) {
                for (const auto& child : *children)
                    if (auto* childEntry = child.as<KPActionEntry>())
                        entries.push_back(childEntry);
            }
            // A record file that could not be read stays where it is.
            for (auto* each : entries) {
                if (auto action = each->action()) {
                    storeActionToUserDefaults(action);
                    migrated.push_back(each->actionUID());
                }
            }
        }
    });
    if (!committed)
        return;
    String folder = legacyActionsFolder();
    if (setAsideMigratedFolder(folder, migrated))
        return;
    String error;
    FileSystem::removeItem(actionIndexFile(), &error);
    for (const auto& uid : migrated) {
        String file = legacyRecordFile(folder, uid);
        if (!file.isNull())
            FileSystem::removeItem(file, &error);
    }
}

// A folder that holds only the index and records now in the suite goes in one rename rather than file by
// file: a crash then leaves either the whole legacy layout, to be migrated again, or none of it.
bool KPActionDataSource::setAsideMigratedFolder(const String& folder, const std::vector<String>& migrated)
{
    std::unordered_set<std::string> names { legacyIndexFileName };
    for (const auto& uid : migrated)
        names.insert(uid.utf8() + ".action");
    std::error_code error;
    for (std::filesystem::directory_iterator each(folder.utf8(), error), end; !error && each != end;
         each.increment(error)) {
        if (!each->is_regular_file(error) || !names.contains(each->path().filename().string()))
            return false;
    }
    String scratch = error ? String() : newTemporaryFolder(true);
    if (scratch.isNull() || !FileSystem::moveItem(folder, Paths::join(scratch, "Actions")))
        return false;
    FileSystem::createDirectory(folder);
    FileSystem::removeItemInBackground(scratch);
    return true;
}

bool KPActionDataSource::loadActionIndex()
{
    return loadActionIndex(true);
}

std::optional<Date> KPActionDataSource::storedModificationDate()
{
    auto suite = userDefaults();
    return suite ? dateFromStoredText(suite->objectForKey(ACTION_DATA_SOURCE_KEY_MODIFICATION_DATE)) : std::nullopt;
}

bool KPActionDataSource::loadActionIndex(bool force)
{
    EditScope scope(*this);
    // What this edit changed is stored before the stored index is read back.
    if (m_indexDirty && writeActionIndex())
        writeModificationDate();
    auto suite = userDefaults();
    auto stored = storedModificationDate();
    if (!force && m_actionsByUID) {
        bool same = stored && m_modificationDate && *stored == *m_modificationDate;
        m_modificationDate = stored;
        if (same)
            return false;
    }
    m_modificationDate = stored;
    resetIndex();
    if (auto data = suite ? suite->dataForKey(ACTION_DATA_SOURCE_KEY_INDEX) : nullptr)
        readIndexData(data.get());
    notify([](KPActionDataSource& store) { store.actionIndexLoaded(); });
    return true;
}

void KPActionDataSource::resetIndex()
{
    RefPtr<Dictionary> legacyRecords;
    String legacyFolder = legacyActionsFolder();
    for (const auto& uid : legacyRecordUIDsIn(legacyFolder)) {
        if (!legacyRecords)
            legacyRecords = Dictionary::create();
        legacyRecords->set(uid, true);
    }
    {
        std::lock_guard legacyLock(m_legacyLock);
        m_legacyRecordUIDs = legacyRecords;
        m_legacyFolder = legacyFolder;
    }
    m_actions = Array::create();
    m_actionsByUID = Dictionary::create();
    m_actionsByShortUID = Dictionary::create();
    {
        std::lock_guard slotLock(m_slotMapLock);
        m_actionsBySlot = Dictionary::create();
    }
    m_maxSlot = -1;
    m_newActionsByUID = nullptr;
}

void KPActionDataSource::readIndexData(const Data* data)
{
    try {
        auto list = KPJSONSerializer().deSerializeFromNSData(data).asRef<Array>();
        if (list)
            m_actions = list->isMutable() ? list : list->mutableCopy();
    } catch (const Exception& exception) {
        Log::exception(exception);
    }
    try {
        cacheActionEntries(m_actions, true);
    } catch (const Exception& exception) {
        Log::exception(exception);
    }
}

bool KPActionDataSource::loadActionIndexFromFile()
{
    bool loaded = false;
    {
        EditScope scope(*this);
        resetIndex();
        String path = actionIndexFile();
        RefPtr<Data> data = FileSystem::fileExists(path) ? FileSystem::readFile(path) : nullptr;
        if (data) {
            bool read = false;
            try {
                auto list = KPJSONSerializer().deSerializeFromNSData(data.get()).asRef<Array>();
                m_actions = list ? list->mutableCopy() : Array::create();
                read = true;
            } catch (const Exception& exception) {
                Log::exception(exception);
            }
            try {
                cacheActionEntries(m_actions, true);
                loaded = read;
            } catch (const Exception& exception) {
                Log::exception(exception);
            }
        }
        notify([](KPActionDataSource& store) { store.actionIndexLoaded(); });
    }
    return loaded;
}

void KPActionDataSource::cacheActionEntries(const RefPtr<Array>& entries, bool cacheSlot)
{
    if (!entries)
        return;
    std::lock_guard lock(m_lock);
    std::lock_guard slotLock(m_slotMapLock);
    if (!m_actionsByUID)
        m_actionsByUID = Dictionary::create();
    if (!m_actionsByShortUID)
        m_actionsByShortUID = Dictionary::create();
    if (!m_actionsBySlot)
        m_actionsBySlot = Dictionary::create();
    for (const auto& element : *entries) {
        auto* entry = element.as<KPActionEntry>();
        if (!entry)
            continue;
        entry->setDataSource(this);
        if (cacheSlot)
            m_actionsBySlot->set(KPActionEntry::slotKey(entry->actionSlot()), element);
        if (!isEmptyText(entry->actionShortUID()))
            m_actionsByShortUID->set(upper(entry->actionShortUID()), element);
        m_actionsByUID->set(upper(entry->actionUID()), element);
        if (auto children = entry->actionEntries())
            cacheActionEntries(children, false);
    }
}

void KPActionDataSource::store()
{
    std::lock_guard lock(m_lock);
    storeActionIndex();
}

void KPActionDataSource::storeActionIndex()
{
    storeActionIndexToUserDefaults();
}

void KPActionDataSource::storeActionIndexToUserDefaults()
{
    std::lock_guard lock(m_lock);
    // Inside an edit the index is written once, when the edit's changes are done: removing every action
    // would otherwise write the whole index once per action.
    if (m_editDepth && m_inTransaction) {
        m_indexDirty = true;
        return;
    }
    if (writeActionIndex())
        writeModificationDate();
}

bool KPActionDataSource::writeActionIndex()
{
    m_indexDirty = false;
    auto suite = userDefaults();
    auto data = suite ? KPJSONSerializer().serializeToNSData(m_actions, false, {}) : nullptr;
    // An index written as it stood tells other processes nothing new: the date stays.
    return data && suite->writeObject(data, ACTION_DATA_SOURCE_KEY_INDEX) == UserDefaults::WriteResult::Changed;
}

bool KPActionDataSource::storeActionIndexToFile()
{
    return storeActionIndexToFile(legacyActionsFolder());
}

bool KPActionDataSource::storeActionIndexToFile(const String& folder)
{
    String path = Paths::join(folder, legacyIndexFileName);
    RefPtr<Data> data;
    {
        std::lock_guard lock(m_lock);
        data = KPJSONSerializer().serializeToNSData(m_actions, false, {});
    }
    if (data && FileSystem::createDirectory(folder) && FileSystem::writeAtomically(path, data->span()))
        return true;
    Log::write("Unable to save action index to file '%@", { path });
    return false;
}

void KPActionDataSource::storeAction(const RefPtr<KPActionBase>& object)
{
    storeActionToUserDefaults(object);
}

RefPtr<Data> KPActionDataSource::recordData(const KPActionBase& object)
{
    return KPJSONSerializer().serializeToNSData(Value(const_cast<KPActionBase*>(&object)), false, {});
}

bool KPActionDataSource::isStoredAsIs(const KPActionBase& object)
{
    if (!isUsableUID(object.uid()))
        return false;
    auto suite = userDefaults();
    if (!suite)
        return false;
    std::lock_guard lock(m_lock);
    auto stored = suite->dataForKey(object.uid());
    auto data = stored ? recordData(object) : nullptr;
    return data && stored->asStringView() == data->asStringView();
}

void KPActionDataSource::storeActionToUserDefaults(const RefPtr<KPActionBase>& object)
{
    if (!object || !isUsableUID(object->uid()))
        return;
    auto suite = userDefaults();
    if (!suite)
        return;
    std::lock_guard lock(m_lock);
    // The action's own variables are written name by name, as the family and system scopes are: runs
    // of the action in other processes wrote theirs into the record since this one was read, and only
    // the names assigned here go over them.
    auto* action = dynamic_cast<KPAction*>(object.get());
    RefPtr<KPLocalActionContext> context = action ? action->actionContext() : nullptr;
    if (context) {
        if (auto stored = storedActionContext(*suite, object->uid())) {
            auto carried = context->adoptStoredVariables(*stored->variables(), stored->variableTimestamps().get());
            if (!carried.empty())
                m_carriedVariables.push_back({ context, std::move(carried) });
        }
    }
    auto data = recordData(*object);
    if (!data)
        return;
    if (suite->writeObject(data, object->uid()) == UserDefaults::WriteResult::Changed)
        writeModificationDate();
}

// Inside an edit the date is written once, when the edit's writes are done.
void KPActionDataSource::writeModificationDate()
{
    if (m_editDepth && m_inTransaction) {
        m_dateDirty = true;
        return;
    }
    auto suite = userDefaults();
    if (!suite)
        return;
    // Strictly after the stored date, so that another process never takes a new index for one it has.
    Date now = Date::now();
    auto stored = storedModificationDate();
    if (stored && now <= *stored)
        now = stored->addingTimeInterval(0.000001);
    Value text = KPSerializer::objectForDateValue(now);
    m_modificationDate = dateFromStoredText(text);
    suite->setObject(text, ACTION_DATA_SOURCE_KEY_MODIFICATION_DATE);
}

bool KPActionDataSource::performEdit(const std::function<void()>& body)
{
    EditScope scope(*this);
    auto suite = userDefaults();
    if (!suite)
        return false;
    if (!m_actionsByUID)
        resetIndex();
    // A nested edit is part of the outer one: its failure is the outer edit's failure.
    if (m_inTransaction) {
        body();
        return true;
    }
    size_t queued = m_pendingNotifications.size();
    m_carriedVariables.clear();
    m_inTransaction = true;
    m_dateDirty = false;
    bool committed = false;
    try {
        committed = suite->performTransaction([&] {
            reloadIfChanged();
            body();
            m_inTransaction = false;
            if (m_indexDirty && writeActionIndex())
                m_dateDirty = true;
            if (m_dateDirty)
                writeModificationDate();
        });
    } catch (const Exception& exception) {
        Log::exception(exception);
    } catch (const std::exception& exception) {
        Log::exception(exception);
    }
    m_inTransaction = false;
    m_dateDirty = false;
    m_indexDirty = false;
    // The marks live in the process's own defaults, outside the transaction: written once the edit is
    // kept, forgotten with it otherwise.
    if (std::exchange(m_newActionMarksDirty, false)) {
        if (committed && m_newActionsByUID)
            UserDefaults::standardUserDefaults()->setObject(m_newActionsByUID, newActionsKey);
        else
            m_newActionsByUID = nullptr;
    }
    if (!committed) {
        // Nothing of the edit was kept: announce none of it and take the stored index again. The
        // variables it would have written are written with the next change of their actions.
        m_pendingNotifications.resize(queued);
        for (const auto& [context, names] : m_carriedVariables)
            context->markVariablesChanged(names);
        loadActionIndex(true);
    }
    m_carriedVariables.clear();
    return committed;
}

bool KPActionDataSource::reloadIfChanged()
{
    return loadActionIndex(false);
}

RefPtr<KPActionBase> KPActionDataSource::loadFirstActionFromFile(const String& path)
{
    if (path.isNull() || !FileSystem::fileExists(path))
        return nullptr;
    auto data = FileSystem::readFile(path);
    auto list = data ? loadActionsFromData(data.get()) : nullptr;
    return list ? list->first().asRef<KPActionBase>() : nullptr;
}

RefPtr<KPActionBase> KPActionDataSource::loadAction(const String& uid)
{
    // Which legacy record files exist is learnt once per index load: asking the file system for each
    // record would cost as much as reading the record.
    String legacyFile;
    Value alreadyRead;
    {
        std::lock_guard lock(m_legacyLock);
        if (m_legacyRecordUIDs && !uid.isNull() && m_legacyRecordUIDs->contains(uid)) {
            legacyFile = legacyRecordFile(m_legacyFolder, uid);
            // Each record read ahead is handed out once: two entries must never share an action.
            if (m_readLegacyRecords) {
                if (auto found = m_readLegacyRecords->byUID.find(uid); found != m_readLegacyRecords->byUID.end()) {
                    alreadyRead = std::move(found->second);
                    m_readLegacyRecords->byUID.erase(found);
                }
            }
        }
    }
    if (alreadyRead) {
        auto list = loadActionsFromValue(alreadyRead);
        if (auto read = list ? list->first().asRef<KPActionBase>() : nullptr)
            return read;
    }
    if (!legacyFile.isNull()) {
        if (auto fromFile = loadFirstActionFromFile(legacyFile))
            return fromFile;
    }
    return loadActionFromUserDefaults(uid);
}

KPActionDataSource::Listing KPActionDataSource::listingOfEntry(KPActionEntry& entry)
{
    auto listingOf = [](const RefPtr<KPActionBase>& object) {
        Listing listing;
        if (object) {
            listing.found = true;
            listing.isFolder = dynamic_cast<KPActionFolder*>(object.get());
            listing.displayName = object->displayName();
        }
        return listing;
    };
    if (RefPtr<KPActionBase> held = entry.loadedAction())
        return listingOf(held);
    if (auto stored = listingOfStoredRecord(entry.actionUID()))
        return *stored;
    return listingOf(entry.action());
}

// The steps of loading up to the name: the suite's bytes, the JSON reader with the serializer's options
// (the record checked whole, so that one that does not load is not listed by name, but only its class
// and name made), the class by its stored name and the name's text as the serializer turns texts into
// values. Making the objects of the record is what costs, and a name shows without them unless it
// holds a macro.
std::optional<KPActionDataSource::Listing> KPActionDataSource::listingOfStoredRecord(const String& uid)
{
    if (isEmptyText(uid))
        return std::nullopt;
    {
        std::lock_guard lock(m_legacyLock);
        if (m_legacyRecordUIDs && m_legacyRecordUIDs->contains(uid))
            return std::nullopt;
    }
    auto suite = userDefaults();
    RefPtr<Data> data = suite ? suite->dataForKey(uid) : nullptr;
    if (!data)
        return std::nullopt;
    Value record = JSONReader::readMembers(data->asStringView(), { "$class$", "name" }, nullptr, KPJSONSerializer::readOptions());
    auto* fields = record.asDictionary();
    Value className = fields ? fields->get("$class$") : Value();
    const ClassInfo* info = className.isString() ? ClassInfo::named(className.string()) : nullptr;
    bool isFolder = info == &KPActionFolder::staticClass();
    if (!isFolder && info != &KPAction::staticClass())
        return std::nullopt;
    Value name = fields->get("name");
    String text;
    if (name) {
        Value read = name.isString() ? KPSerializer::valueForString(name.string()) : Value();
        if (!read.isString())
            return std::nullopt;
        text = read.string();
        // An action's name is shown with its macros expanded in the action's context.
        if (!isFolder && text.contains(VAR_MACRO_START))
            return std::nullopt;
    }
    return Listing { true, isFolder, text };
}

RefPtr<KPActionBase> KPActionDataSource::loadActionFromUserDefaults(const String& uid)
{
    auto list = loadActionsFromUserDefaults(uid);
    return list ? list->first().asRef<KPActionBase>() : nullptr;
}

RefPtr<Array> KPActionDataSource::loadActionsFromUserDefaults(const String& key)
{
    auto suite = userDefaults();
    if (isEmptyText(key) || !suite)
        return nullptr;
    auto data = suite->dataForKey(key);
    return data ? loadActionsFromData(data.get()) : nullptr;
}

RefPtr<Array> KPActionDataSource::loadActionsFromData(const Data* data)
{
    Value read;
    try {
        read = KPJSONSerializer().deSerializeFromNSData(data);
    } catch (const Exception& exception) {
        Log::exception(exception);
        return nullptr;
    }
    return loadActionsFromValue(read);
}

RefPtr<Array> KPActionDataSource::loadActionsFromValue(const Value& read)
{
    if (!read)
        return nullptr;
    if (auto* action = read.as<KPAction>()) {
        try {
            action->actionDidLoad();
        } catch (const Exception& exception) {
            Log::exception(exception);
            return nullptr;
        }
        return Array::create({ read });
    }
    if (auto list = read.asRef<Array>()) {
        try {
            for (const auto& element : *list) {
                if (auto* action = element.as<KPAction>())
                    action->actionDidLoad();
            }
        } catch (const Exception& exception) {
            Log::exception(exception);
        }
        return list;
    }
    return Array::create({ read });
}

void KPActionDataSource::removeStoredAction(const RefPtr<KPActionBase>& object)
{
    removeStoredAction(object, legacyActionsFolder());
}

void KPActionDataSource::removeStoredAction(const RefPtr<KPActionBase>& object, const String& legacyFolder)
{
    if (!object)
        return;
    if (isUsableUID(object->uid())) {
        if (auto icon = object->actionIcon())
            icon->removeAssets();
        if (auto* action = dynamic_cast<KPAction*>(object.get())) {
            if (auto context = action->actionContext())
                context->removeAllAssets();
        }
    }
    removeStoredActionByUID(object->uid(), legacyFolder);
}

void KPActionDataSource::removeStoredActionByUID(const String& uid)
{
    removeStoredActionByUID(uid, legacyActionsFolder());
}

void KPActionDataSource::removeStoredActionByUID(const String& uid, const String& legacyFolder)
{
    if (isEmptyText(uid))
        return;
    String file = legacyFolder.isNull() ? String() : legacyRecordFile(legacyFolder, uid);
    if (!file.isNull() && FileSystem::fileExists(file)) {
        String error;
        if (!FileSystem::removeItem(file, &error))
            Log::write("Unable to remove stored action '%@';file '%@'. Error:%@", { uid, file, error });
    }
    // The suite record goes too: an orphan record could come back with a stale index.
    std::lock_guard lock(m_lock);
    if (auto suite = userDefaults())
        suite->removeObjectForKey(uid);
}

void KPActionDataSource::installBundledFamilyContexts()
{
    // The family contexts ship beside the catalogue they belong to.
    String folder = KPActionDirectory::actionDirectoryFolder();
    if (!FileSystem::isDirectory(folder))
        return;
    auto paths = FileSystem::subpathsOfDirectory(folder);
    if (!paths)
        return;
    String destination = legacyActionsFolder();
    for (const auto& path : *paths) {
        if (!KPFamilyActionContext::isFamilyContextFile(path))
            continue;
        String name = PathText::lastPathComponent(path);
        if (KPFamilyActionContext::isInUserDefaults(PathText::deletingPathExtension(name)))
            continue;
        String target = Paths::join(destination, name);
        String error;
        if (!FileSystem::createDirectory(destination, &error)
            || !FileSystem::copyItem(Paths::join(folder, path), target, &error))
            Log::write("Unable to install Family Context: %@.%@", { target, error });
    }
}

// MARK: Lookups

RefPtr<Array> KPActionDataSource::actionEntries()
{
    std::lock_guard lock(m_lock);
    return m_actions;
}

RefPtr<Array> KPActionDataSource::allActionEntries()
{
    return allActionEntries(false);
}

RefPtr<Array> KPActionDataSource::allActionEntries(bool includeFolders)
{
    std::lock_guard lock(m_lock);
    auto all = Array::create();
    for (const auto& element : *m_actions) {
        auto* entry = element.as<KPActionEntry>();
        auto children = entry ? entry->actionEntries() : nullptr;
        if (children && !children->isEmpty()) {
            if (includeFolders)
                all->append(element);
            all->appendAll(*children);
        } else
            all->append(element);
    }
    return all;
}

RefPtr<KPActionEntry> KPActionDataSource::actionEntryByUID(const String& uid)
{
    std::lock_guard lock(m_lock);
    if (!m_actionsByUID || isEmptyText(uid))
        return nullptr;
    return m_actionsByUID->get(upper(uid)).asRef<KPActionEntry>();
}

RefPtr<KPActionEntry> KPActionDataSource::actionEntryByFolder(const KPActionBase* folder)
{
    return folder ? actionEntryByUID(folder->uid()) : nullptr;
}

RefPtr<KPActionBase> KPActionDataSource::actionByUID(const String& uid)
{
    std::lock_guard lock(m_lock);
    if (auto entry = actionEntryByUID(uid)) {
        if (auto action = entry->action())
            return action;
    }
    if (m_systemActionsByUID && !uid.isNull())
        return m_systemActionsByUID->get(uid).asRef<KPActionBase>();
    return nullptr;
}

std::vector<RefPtr<KPActionBase>> KPActionDataSource::actionsByUIDs(const std::vector<String>& uids)
{
    std::vector<RefPtr<KPActionBase>> actions;
    actions.reserve(uids.size());
    std::lock_guard lock(m_lock);
    for (const auto& uid : uids)
        actions.push_back(actionByUID(uid));
    return actions;
}

RefPtr<KPActionBase> KPActionDataSource::actionByUIDOrShortUID(const String& identifier)
{
    if (identifier.isEmpty())
        return nullptr;
    RefPtr<KPActionBase> found = actionByUID(identifier);
    return found ? found : actionByShortUID(identifier);
}

RefPtr<KPActionBase> KPActionDataSource::actionByShortUID(const String& shortUID)
{
    std::lock_guard lock(m_lock);
    if (!m_actionsByShortUID || isEmptyText(shortUID))
        return nullptr;
    auto entry = m_actionsByShortUID->get(upper(shortUID)).asRef<KPActionEntry>();
    return entry ? entry->action() : nullptr;
}

RefPtr<KPActionBase> KPActionDataSource::actionByNfcTagID(const String& tagID)
{
    std::lock_guard lock(m_lock);
    if (tagID.isNull())
        return nullptr;
    auto all = allActionEntries(true);
    for (const auto& element : *all) {
        auto* entry = element.as<KPActionEntry>();
        if (entry && entry->nfcTagID() == tagID)
            return entry->action();
    }
    return nullptr;
}

RefPtr<Dictionary> KPActionDataSource::actionsBySlot()
{
    std::lock_guard lock(m_lock);
    std::lock_guard slotLock(m_slotMapLock);
    size_t count = m_actions ? m_actions->count() : 0;
    if (!m_actionsBySlot || m_actionsBySlot->count() != count) {
        if (!m_actionsBySlot)
            m_actionsBySlot = Dictionary::create();
        for (const auto& element : *m_actions) {
            if (auto* entry = element.as<KPActionEntry>())
                m_actionsBySlot->set(KPActionEntry::slotKey(entry->actionSlot()), element);
        }
        m_maxSlot = -1;
    }
    return m_actionsBySlot;
}

RefPtr<KPActionBase> KPActionDataSource::actionBySlot(int32_t slot, const KPActionBase* folder)
{
    std::lock_guard lock(m_lock);
    if (folder) {
        auto entry = actionEntryByFolder(folder);
        return entry ? entry->actionBySlot(slot) : nullptr;
    }
    auto entry = actionsBySlot()->get(KPActionEntry::slotKey(slot)).asRef<KPActionEntry>();
    return entry ? entry->action() : nullptr;
}

int32_t KPActionDataSource::slotForAction(const KPActionBase* action)
{
    return action ? action->slot() : 0;
}

String KPActionDataSource::getSlot(int32_t slot)
{
    return KPActionEntry::slotKey(slot);
}

String KPActionDataSource::getSlotByAction(const KPActionBase* action)
{
    return action ? slotKeyOf(*action) : String();
}

std::optional<Date> KPActionDataSource::modificationDate() const
{
    return m_modificationDate;
}

// MARK: Editing

KPActionEntry* KPActionDataSource::folderEntry(const KPActionBase* folder)
{
    if (!folder || !m_actionsByUID)
        return nullptr;
    return m_actionsByUID->get(upper(folder->uid())).as<KPActionEntry>();
}

// The top-level entry whose children hold the entry of that uid; null at the top level or when unknown.
RefPtr<KPActionEntry> KPActionDataSource::holderOf(const String& uid)
{
    for (const auto& element : *m_actions) {
        auto* entry = element.as<KPActionEntry>();
        auto children = entry ? entry->actionEntries() : nullptr;
        if (!children)
            continue;
        for (const auto& child : *children) {
            auto* childEntry = child.as<KPActionEntry>();
            if (childEntry && childEntry->actionUID() == uid)
                return entry;
        }
    }
    return nullptr;
}

void KPActionDataSource::removeFromTopLevel(const RefPtr<KPActionEntry>& entry, int32_t slot)
{
    m_actions->removeValue(entry);
    std::lock_guard slotLock(m_slotMapLock);
    if (!m_actionsBySlot)
        return;
    String key = KPActionEntry::slotKey(slot);
    auto held = m_actionsBySlot->get(key).as<KPActionEntry>();
    if (held && held->actionUID() == entry->actionUID())
        m_actionsBySlot->remove(key);
}

void KPActionDataSource::putAtTopLevel(const RefPtr<KPActionEntry>& entry)
{
    m_actions->append(entry);
    std::lock_guard slotLock(m_slotMapLock);
    if (!m_actionsBySlot)
        m_actionsBySlot = Dictionary::create();
    m_actionsBySlot->set(KPActionEntry::slotKey(entry->actionSlot()), entry);
}

void KPActionDataSource::clearTopLevelSlotMap()
{
    std::lock_guard slotLock(m_slotMapLock);
    if (m_actionsBySlot)
        m_actionsBySlot->removeAll();
}

// Removes the short identifier's key only while it is this entry's: another entry may hold it.
void KPActionDataSource::forgetShortUID(const String& shortUID, const String& uid)
{
    if (isEmptyText(shortUID) || !m_actionsByShortUID)
        return;
    String key = upper(shortUID);
    auto* held = m_actionsByShortUID->get(key).as<KPActionEntry>();
    if (held && upper(held->actionUID()) == upper(uid))
        m_actionsByShortUID->remove(key);
}

void KPActionDataSource::notify(std::function<void(KPActionDataSource&)> call)
{
    std::unique_lock lock(m_lock);
    if (m_editDepth) {
        m_pendingNotifications.push_back(std::move(call));
        return;
    }
    lock.unlock();
    call(*this);
}

void KPActionDataSource::addAction(const RefPtr<KPActionBase>& object, const KPActionBase* folder)
{
    if (!object)
        return;
    performEdit([&] {
        // A copy of a stored object (pasted, imported) keeps its original's uid: it gets a uid of its own
        // rather than replacing the original's record.
        if (!isUsableUID(object->uid()) || m_actionsByUID->contains(upper(object->uid())))
            object->setUid(UUID::createString());
        // Only one level of folders exists: a folder always goes to the top level.
        KPActionEntry* target = dynamic_cast<KPActionFolder*>(object.get()) ? nullptr : folderEntry(folder);
        auto entry = KPActionEntry::entryWithAction(object, nullptr, this);
        if (target)
            target->addActionEntry(entry);
        else
            putAtTopLevel(entry);
        m_actionsByUID->set(upper(object->uid()), entry);
        if (!isEmptyText(object->shortUID())) {
            makeUniqueShortUIDForAction(*object);
            entry->setActionShortUID(object->shortUID());
            m_actionsByShortUID->set(upper(object->shortUID()), entry);
        }
        // A known highest slot of the top level only grows with the new entry: adding many stays linear.
        if (!target && m_maxSlot != -1)
            m_maxSlot = std::max(m_maxSlot, entry->actionSlot());
        else
            calculateMaxSlotForEntry(target);
        storeActionToUserDefaults(object);
        storeActionIndexToUserDefaults();
        if (dynamic_cast<KPAction*>(object.get())) {
            setNewAction(object->uid(), true);
            addFamily(entry.get());
        }
        notify([object](KPActionDataSource& store) { store.actionAdded(object); });
    });
}

bool KPActionDataSource::addActions(const Array& objects, const KPActionBase* folder)
{
    return performEdit([&] {
        for (const Value& element : objects) {
            if (auto object = element.asRef<KPActionBase>())
                addAction(object, folder);
        }
    });
}

void KPActionDataSource::takeFreeSlot(KPActionBase& object, const KPActionBase* place)
{
    std::lock_guard lock(m_lock);
    int32_t slot = object.slot();
    if (slot < 0 || actionBySlot(slot, place))
        slot = freeSlotFromIndex(slot < 0 ? 0 : slot, place);
    object.setSlot(slot);
}

bool KPActionDataSource::addImportedActions(const Array& objects, const KPActionBase* folder)
{
    return performEdit([&] {
        for (const Value& element : objects) {
            auto object = element.asRef<KPActionBase>();
            if (!object)
                continue;
            // A folder always goes to the top level, so its slot is free or taken there.
            takeFreeSlot(*object, dynamic_cast<KPActionFolder*>(object.get()) ? nullptr : folder);
            addAction(object, folder);
        }
    });
}

String KPActionDataSource::makeUniqueShortUID(const String& text)
{
    if (text.isNull())
        return text;
    std::lock_guard lock(m_lock);
    auto view = text.view();
    size_t digitsStart = view.size();
    while (digitsStart > 0 && view[digitsStart - 1] >= u'0' && view[digitsStart - 1] <= u'9')
        --digitsStart;
    String stem = text;
    int64_t number = 0;
    if (digitsStart > 0 && digitsStart < view.size()) {
        stem = String::fromUTF16(view.substr(0, digitsStart));
        for (size_t index = digitsStart; index < view.size() && number < (int64_t(1) << 40); ++index)
            number = number * 10 + (view[index] - u'0');
    }
    auto isUsed = [&](const String& candidate) {
        return m_actionsByShortUID && m_actionsByShortUID->contains(upper(candidate));
    };
    // A free identifier stays as it is: links and commands written with it ("w2") keep reaching the
    // action. Only a taken one is renamed, to the stem or the stem with the next free number.
    if (!isUsed(text))
        return text;
    if (!isUsed(stem))
        return stem;
    for (int64_t next = number + 1;; ++next) {
        String candidate = format("%@%lld", { stem, next });
        if (!isUsed(candidate))
            return candidate;
    }
}

void KPActionDataSource::makeUniqueShortUIDForAction(KPActionBase& object)
{
    object.setShortUID(makeUniqueShortUID(object.shortUID()));
}

bool KPActionDataSource::updateAction(const RefPtr<KPActionBase>& object, const KPActionBase* folder)
{
    if (!object)
        return false;
    return performEdit([&] {
        String uid = object->uid();
        auto stored = actionByUID(uid);
        if (!stored)
            return;
        bool scheduleChanged = false;
        auto* newAction = dynamic_cast<KPAction*>(object.get());
        auto* storedAction = dynamic_cast<KPAction*>(stored.get());
        if (newAction && storedAction) {
            auto storedSchedule = storedAction->schedule();
            auto newSchedule = newAction->schedule();
            if (!storedSchedule || !newSchedule || !storedSchedule->isEqual(*newSchedule)) {
                newAction->setScheduledTimesCount(0);
                scheduleChanged = true;
            }
        }
        auto oldEntry = m_actionsByUID->get(upper(uid)).asRef<KPActionEntry>();
        auto [holder, target] = detachEntry(oldEntry, folder, uid, stored->shortUID());
        // Two actions never answer one short identifier; one that is free stays as it is, so that links
        // and commands naming it ("probe3") keep finding the action.
        if (!isEmptyText(object->shortUID()) && m_actionsByShortUID && m_actionsByShortUID->contains(upper(object->shortUID())))
            makeUniqueShortUIDForAction(*object);
        auto entry = KPActionEntry::entryWithAction(object, oldEntry ? oldEntry->actionEntries() : nullptr, this);
        if (target)
            target->updateActionEntry(entry, object->slot());
        else
            putAtTopLevel(entry);
        m_actionsByUID->set(upper(uid), entry);
        if (!isEmptyText(object->shortUID()))
            m_actionsByShortUID->set(upper(object->shortUID()), entry);
        calculateMaxSlotForEntry(target);
        storeActionIndexToUserDefaults();
        storeActionToUserDefaults(object);
        RefPtr<Object> oldLocation = newAction && storedAction ? storedAction->location() : nullptr;
        RefPtr<Object> newLocation = newAction ? newAction->location() : nullptr;
        notify([object, scheduleChanged, oldLocation, newLocation](KPActionDataSource& store) {
            store.actionUpdated(object, scheduleChanged, oldLocation, newLocation);
        });
        if (newAction) {
            if (auto context = newAction->actionContext(); context && isUsableUID(uid))
                context->removeUnusedAssets();
            addFamily(entry.get());
        }
    });
}

// The index knows where an object is; the caller's folder only counts for an object it lacks.
KPActionDataSource::Detached KPActionDataSource::detachEntry(
    const RefPtr<KPActionEntry>& entry, const KPActionBase* folder, const String& uid, const String& shortUID)
{
    Detached detached;
    detached.holder = entry ? holderOf(entry->actionUID()) : nullptr;
    detached.target = entry ? detached.holder.get() : folderEntry(folder);
    if (entry) {
        if (detached.target)
            detached.target->removeActionEntry(entry);
        else
            removeFromTopLevel(entry, entry->actionSlot());
    }
    m_actionsByUID->remove(upper(uid));
    forgetShortUID(shortUID, uid);
    if (entry)
        forgetShortUID(entry->actionShortUID(), uid);
    return detached;
}

void KPActionDataSource::removeAction(const RefPtr<KPActionBase>& object, const KPActionBase* folder)
{
    if (!object)
        return;
    performEdit([&] {
        String uid = object->uid();
        auto entry = m_actionsByUID->get(upper(uid)).asRef<KPActionEntry>();
        if (dynamic_cast<KPActionFolder*>(object.get())) {
            auto folderEntryOfObject = entry ? entry : object->actionEntry();
            auto children = folderEntryOfObject ? folderEntryOfObject->actionEntries() : nullptr;
            for (const auto& element : children ? children->copy()->items() : std::vector<Value>()) {
                auto child = element.asRef<KPActionEntry>();
                if (!child)
                    continue;
                m_actionsByUID->remove(upper(child->actionUID()));
                auto childAction = child->action();
                if (childAction)
                    removeStoredAction(childAction);
                else
                    removeStoredActionByUID(child->actionUID());
                forgetShortUID(child->actionShortUID(), child->actionUID());
                KPLogSupport::clearActionLog(child->actionUID());
                RefPtr<Object> removed = childAction;
                notify([removed](KPActionDataSource& store) { store.actionRemoved(removed); });
            }
        }
        auto [holder, target] = detachEntry(entry, folder, uid, object->shortUID());
        calculateMaxSlotForEntry(target);
        removeStoredAction(object);
        KPLogSupport::clearActionLog(uid);
        storeActionIndexToUserDefaults();
        setNewAction(uid, false);
        notify([object](KPActionDataSource& store) { store.actionRemoved(object); });
    });
}

void KPActionDataSource::removeAllActions()
{
    // The index is emptied whole and written once: taking each entry out of its list would walk the
    // lists and recount the slots once per action.
    auto logs = KPLogSupport::userDefaults();
    performEdit([&] {
        // Children before their folder, the order single removals tell them in.
        std::vector<RefPtr<KPActionEntry>> entries;
        for (const auto& element : *m_actions) {
            auto entry = element.asRef<KPActionEntry>();
            if (!entry)
                continue;
            if (auto children = entry->actionEntries()) {
                for (const auto& child : *children) {
                    if (auto childEntry = child.asRef<KPActionEntry>())
                        entries.push_back(childEntry);
                }
            }
            entries.push_back(entry);
        }
        std::vector<RefPtr<KPActionBase>> removed;
        removed.reserve(entries.size());
        // Which records have a legacy file is read from the folder once rather than asked per record.
        String legacyFolder = legacyActionsFolder();
        auto listed = legacyRecordUIDsIn(legacyFolder);
        std::unordered_set<String> legacyUIDs(listed.begin(), listed.end());
        auto legacyFolderOf = [&](const String& uid) { return legacyUIDs.contains(uid) ? legacyFolder : String(); };
        bool removedAll = false;
        auto removeEach = [&] {
            for (const auto& entry : entries) {
                auto object = entry->action();
                if (object) {
                    removeStoredAction(object, legacyFolderOf(object->uid()));
                } else {
                    // A record that is gone is still told of, as what its entry says it was.
                    if (entry->actionEntries())
                        object = make<KPActionFolder>();
                    else
                        object = make<KPActionBase>();
                    object->initWithUid(entry->actionUID());
                    object->setShortUID(entry->actionShortUID());
                    removeStoredActionByUID(entry->actionUID(), legacyFolderOf(entry->actionUID()));
                }
                KPLogSupport::clearActionLog(entry->actionUID());
                setNewAction(entry->actionUID(), false);
                removed.push_back(std::move(object));
            }
            removedAll = true;
        };
        // One transaction of the logs suite for every log cleared; one that cannot start clears them singly.
        if (!logs->performTransaction(removeEach) && !removedAll)
            removeEach();
        m_actions->removeAll();
        m_actionsByUID->removeAll();
        if (m_actionsByShortUID)
            m_actionsByShortUID->removeAll();
        clearTopLevelSlotMap();
        calculateMaxSlotForEntry(nullptr);
        storeActionIndexToUserDefaults();
        for (auto& object : removed)
            notify([object = std::move(object)](KPActionDataSource& store) { store.actionRemoved(object); });
    });
}

void KPActionDataSource::updateActionWithUID(const String& uid, const std::function<void(KPAction&)>& update)
{
    performEdit([&] {
        auto entry = actionEntryByUID(uid);
        auto action = entry ? entry->action() : nullptr;
        auto* typed = dynamic_cast<KPAction*>(action.get());
        if (!typed)
            return;
        if (update)
            update(*typed);
        auto holder = actionFolderForAction(action.get());
        updateAction(action, holder.get());
    });
}

void KPActionDataSource::moveAction(const RefPtr<KPActionBase>& object, int32_t slot, const KPActionBase* folder)
{
    if (!object)
        return;
    performEdit([&] {
        auto entry = m_actionsByUID->get(upper(object->uid())).asRef<KPActionEntry>();
        if (!entry)
            return;
        if (folder && upper(folder->uid()) == upper(object->uid()))
            return;
        // Folders hold actions only: a folder inside a folder would be out of reach of every lookup.
        if (folder && dynamic_cast<KPActionFolder*>(object.get()))
            return;
        RefPtr<KPActionEntry> target = folder ? actionEntryByUID(folder->uid()) : nullptr;
        if (folder && !target)
            return;
        auto current = holderOf(entry->actionUID());
        if (current.get() == target.get())
            return;
        if (current) {
            current->removeActionEntry(entry);
            current->setActionsBySlot(Dictionary::create());
        } else
            removeFromTopLevel(entry, entry->actionSlot());
        if (slot == -1)
            slot = freeSlotFromIndex(0, folder);
        if (object->actionEntry() != entry)
            entry->setAction(object);
        object->setSlot(slot);
        entry->setActionSlot(slot);
        if (target) {
            target->addActionEntry(entry);
            target->setActionsBySlot(Dictionary::create());
        } else
            putAtTopLevel(entry);
        clearTopLevelSlotMap();
        calculateMaxSlotForEntry(current.get());
        calculateMaxSlotForEntry(target.get());
        storeActionToUserDefaults(object);
        storeActionIndexToUserDefaults();
    });
}

void KPActionDataSource::applyReordering(const RefPtr<Dictionary>& reordering, const KPActionBase* folder)
{
    if (!reordering)
        return;
    performEdit([&] {
        if (auto* target = folderEntry(folder))
            target->setActionsBySlot(Dictionary::create());
        clearTopLevelSlotMap();
        for (const auto& [key, value] : *reordering) {
            auto* given = value.as<KPActionEntry>();
            if (!given)
                continue;
            // The caller's entries may come from before a reload: the index's own entry takes the slot.
            auto entry = m_actionsByUID->get(upper(given->actionUID())).asRef<KPActionEntry>();
            int32_t slot = key.intValue();
            if (entry)
                entry->setActionSlot(slot);
            if (entry.get() != given)
                given->setActionSlot(slot);
        }
        calculateMaxSlotForEntry(folderEntry(folder));
        storeActionIndexToUserDefaults();
    });
}

// MARK: Making objects

RefPtr<KPAction> KPActionDataSource::newAction()
{
    auto& settings = this->settings();
    auto firstColor = [](const RefPtr<Array>& colors, const char* fallback) -> RefPtr<Color> {
        if (colors) {
            for (const auto& element : *colors) {
                if (auto* recent = element.as<KPRecentColor>(); recent && recent->color())
                    return recent->color();
                if (auto color = element.asRef<Color>())
                    return color;
            }
        }
        return UIColorExtended::colorWithHexString(fallback);
    };
    auto icon = KPCustomActionIcon::iconWithFileName("856-lightning-bolt-selected.png",
        firstColor(settings.recentForegroundColors(), "FFFFFF"),
        firstColor(settings.recentBackgroundColors(), "2B6CC4"));
    auto action = KPAction::actionWithUid(UUID::createString(), {}, icon, -1);
    if (String author = settings.authorName(); !isEmptyText(author))
        action->setAuthorName(author);
    if (String email = settings.authorEmail(); !isEmptyText(email))
        action->setAuthorEmail(email);
    action->setCreatedDate(Date::now());
    return action;
}

RefPtr<KPActionFolder> KPActionDataSource::newActionFolder()
{
    auto icon = KPCustomActionIcon::iconWithFileName("710-folder-selected.png",
        UIColorExtended::colorWithHexString("FFFFFF"), UIColorExtended::colorWithHexString("2B6CC4"));
    auto folder = KPActionFolder::actionFolderWithUid(UUID::createString(), {}, icon);
    folder->setSlot(0);
    return folder;
}

RefPtr<KPAction> KPActionDataSource::actionWithName(const String& name, RefPtr<KPActionIcon> icon, int32_t slot)
{
    return KPAction::actionWithUid(UUID::createString(), name, std::move(icon), slot);
}

KPSettings& KPActionDataSource::settings()
{
    return KPSettings::getInstance();
}

// MARK: Slots

void KPActionDataSource::calculateMaxSlotForEntry(KPActionEntry* folder)
{
    RefPtr<Array> level = folder ? folder->actionEntries() : m_actions;
    int32_t highest = 0;
    // Every addition asks: the level is read in place, not copied.
    if (level) {
        for (const auto& element : *level) {
            if (auto* entry = element.as<KPActionEntry>())
                highest = std::max(highest, entry->actionSlot());
        }
    }
    if (folder)
        folder->setMaxSlot(highest);
    else
        m_maxSlot = highest;
}

void KPActionDataSource::calculateMaxSlotForFolder(const KPActionBase* folder)
{
    std::lock_guard lock(m_lock);
    calculateMaxSlotForEntry(folderEntry(folder));
}

int32_t KPActionDataSource::getMaxSlotForFolder(const KPActionBase* folder)
{
    std::lock_guard lock(m_lock);
    auto* entry = folderEntry(folder);
    if (entry) {
        entry->actionsBySlot();
        if (entry->maxSlot() == -1)
            calculateMaxSlotForEntry(entry);
        return entry->maxSlot();
    }
    actionsBySlot();
    if (m_maxSlot == -1)
        calculateMaxSlotForEntry(nullptr);
    return m_maxSlot;
}

int32_t KPActionDataSource::freeSlotFromIndex(int32_t index, const KPActionBase* folder)
{
    std::lock_guard lock(m_lock);
    int32_t highest = getMaxSlotForFolder(folder);
    if (index > highest)
        return index;
    auto* entry = folderEntry(folder);
    auto map = entry ? entry->actionsBySlot() : actionsBySlot();
    // The slots the map takes are learnt in one walk of its keys rather than by a search per slot: an
    // import asks once per action. Of more slots than the map has keys, one is free, so the first free
    // one lies within that many (and -1, which is skipped) of the index.
    int64_t last = int64_t(highest) + 1;
    if (map)
        last = std::min<int64_t>(last, int64_t(index) + int64_t(map->count()) + 1);
    std::vector<bool> taken(size_t(last - index + 1));
    if (map) {
        for (const auto& [key, element] : *map) {
            // A key names a slot only when it is the text slotKey makes for it.
            auto slot = NumberText::exactInteger(key.stringView());
            if (slot && *slot >= index && *slot <= last)
                taken[size_t(*slot - index)] = true;
        }
    }
    for (int64_t slot = index; slot <= last; ++slot) {
        if (slot != -1 && !taken[size_t(slot - index)])
            return int32_t(slot);
    }
    return -1;
}

RefPtr<KPActionBase> KPActionDataSource::actionFolderForAction(const KPActionBase* object)
{
    if (!object)
        return nullptr;
    std::lock_guard lock(m_lock);
    auto holder = holderOf(object->uid());
    return holder ? holder->action() : nullptr;
}

// MARK: Families and tags

RefPtr<Set> KPActionDataSource::families()
{
    std::lock_guard lock(m_lock);
    if (!m_families) {
        m_families = Set::create();
        auto all = allActionEntries();
        for (const auto& element : *all) {
            auto* entry = element.as<KPActionEntry>();
            if (entry && !isEmptyText(entry->family()))
                m_families->add(entry->family());
        }
    }
    return m_families;
}

void KPActionDataSource::addFamily(const Object* object)
{
    String family;
    if (auto* entry = dynamic_cast<const KPActionEntry*>(object))
        family = entry->family();
    else if (auto* action = dynamic_cast<const KPAction*>(object))
        family = action->family();
    std::lock_guard lock(m_lock);
    if (m_families && !isEmptyText(family))
        m_families->add(family);
}

RefPtr<Array> KPActionDataSource::tags()
{
    std::vector<String> found { "reminder", "priority-reminder" };
    {
        std::lock_guard lock(m_lock);
        auto all = allActionEntries(true);
        for (const auto& element : *all) {
            auto* entry = element.as<KPActionEntry>();
            auto tags = entry ? KPAction::tagsToArray(entry->tags()) : nullptr;
            for (const auto& tag : tags ? tags->items() : std::vector<Value>()) {
                if (tag.isString())
                    found.push_back(tag.string());
            }
        }
    }
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    auto sorted = Array::create();
    for (auto& tag : found)
        sorted->append(tag);
    return sorted;
}

// MARK: System actions

void KPActionDataSource::registerSystemAction(const RefPtr<KPAction>& action)
{
    if (!action || isEmptyText(action->uid()))
        return;
    std::lock_guard lock(m_lock);
    if (!m_systemActionsByUID)
        m_systemActionsByUID = Dictionary::create();
    m_systemActionsByUID->set(action->uid(), action);
}

void KPActionDataSource::unRegisterSystemAction(const KPAction* action)
{
    std::lock_guard lock(m_lock);
    if (action && m_systemActionsByUID)
        m_systemActionsByUID->remove(action->uid());
}

bool KPActionDataSource::isSystemAction(const KPAction* action)
{
    std::lock_guard lock(m_lock);
    return action && m_systemActionsByUID && !action->uid().isNull() && m_systemActionsByUID->contains(action->uid());
}

RefPtr<KPAction> KPActionDataSource::loadSystemAction(const String& fileName)
{
    if (!Paths::isPlainFileName(fileName))
        return nullptr;
    String path = Paths::join(systemActionsFolder(), fileName);
    auto loaded = loadFirstActionFromFile(path);
    RefPtr<KPAction> action = dynamic_cast<KPAction*>(loaded.get());
    if (action) {
        action->setAccessGranted(KPAction::accessAll());
        action->setPromptToLaunch(false);
    }
    return action;
}

// MARK: New-action marks

RefPtr<Dictionary> KPActionDataSource::newActionsByUID()
{
    std::lock_guard lock(m_lock);
    if (!m_newActionsByUID) {
        auto stored = UserDefaults::standardUserDefaults()->dictionaryForKey(newActionsKey);
        m_newActionsByUID = stored ? stored->mutableCopy() : Dictionary::create();
    }
    return m_newActionsByUID;
}

bool KPActionDataSource::isNewAction(const String& uid)
{
    if (uid.isNull())
        return false;
    Value mark = newActionsByUID()->get(uid);
    return mark.isNumber() && mark.boolValue();
}

void KPActionDataSource::setNewAction(const String& uid, bool newAction)
{
    if (uid.isNull())
        return;
    std::lock_guard lock(m_lock);
    if (isNewAction(uid) == newAction)
        return;
    auto marks = newActionsByUID();
    if (newAction)
        marks->set(uid, true);
    else
        marks->remove(uid);
    // Inside an edit the marks are written once, when it is kept: an import of many actions would
    // otherwise write them all once per action.
    if (m_editDepth && m_inTransaction) {
        m_newActionMarksDirty = true;
        return;
    }
    UserDefaults::standardUserDefaults()->setObject(marks, newActionsKey);
}

// MARK: Delegates

void KPActionDataSource::addDelegate(KPDataSourceDelegate* delegate)
{
    if (!delegate)
        return;
    std::lock_guard lock(m_delegateLock);
    m_delegates.push_back({ delegate, RefPtr<Object>(dynamic_cast<Object*>(delegate)) });
}

void KPActionDataSource::removeDelegate(KPDataSourceDelegate* delegate)
{
    std::lock_guard lock(m_delegateLock);
    std::erase_if(m_delegates, [&](const DelegateHold& hold) { return hold.delegate == delegate; });
}

// Delegates are called on a copy of the list and without any lock held: a callback may add or remove
// delegates and may use the store.
void KPActionDataSource::forEachDelegate(const std::function<void(KPDataSourceDelegate&)>& call)
{
    std::vector<DelegateHold> delegates;
    {
        std::lock_guard lock(m_delegateLock);
        delegates = m_delegates;
    }
    for (auto& hold : delegates)
        call(*hold.delegate);
}

void KPActionDataSource::actionAdded(const RefPtr<Object>& object)
{
    forEachDelegate([&](KPDataSourceDelegate& delegate) { delegate.dataSourceActionAdded(this, object); });
}

void KPActionDataSource::actionRemoved(const RefPtr<Object>& object)
{
    forEachDelegate([&](KPDataSourceDelegate& delegate) { delegate.dataSourceActionRemoved(this, object); });
}

void KPActionDataSource::actionUpdated(const RefPtr<Object>& object, bool scheduleChanged,
    const RefPtr<Object>& oldLocation, const RefPtr<Object>& newLocation)
{
    forEachDelegate([&](KPDataSourceDelegate& delegate) {
        delegate.dataSourceActionUpdated(this, object, scheduleChanged, oldLocation, newLocation);
    });
}

void KPActionDataSource::actionIndexLoaded()
{
    forEachDelegate([&](KPDataSourceDelegate& delegate) { delegate.dataSourceActionIndexLoaded(this); });
}

// MARK: Sample actions

// The samples ship in the legacy layout: an index file and one record file per action or folder.
void KPActionDataSource::installSampleActions()
{
    String samples = Paths::join(Paths::resourcesFolder(), "App Data/Sample Actions");
    String actionsFolder = Paths::join(samples, "Actions");
    RefPtr<Array> index;
    try {
        auto data = FileSystem::readFile(Paths::join(actionsFolder, legacyIndexFileName));
        index = data ? KPJSONSerializer().deSerializeFromNSData(data.get()).asRef<Array>() : nullptr;
    } catch (const Exception& exception) {
        Log::exception(exception);
    }
    if (index) {
        performEdit([&] {
            for (const auto& element : *index) {
                if (auto entry = element.asRef<KPActionEntry>())
                    importSampleEntry(entry, actionsFolder, nullptr);
            }
        });
    }
    String icons = Paths::join(samples, "Icons");
    if (FileSystem::isDirectory(icons))
        copySampleData(KPIconDataSource::iconsFolder(KPActionIconTypeAppIcon, true), icons);
}

// Adds one sample beside the user's actions: a sample already in the store stays as the user left it,
// and a sample takes a free slot when its own is taken.
void KPActionDataSource::importSampleEntry(
    const RefPtr<KPActionEntry>& sample, const String& folder, const KPActionBase* target)
{
    String uid = sample->actionUID();
    if (!isUsableUID(uid))
        return;
    auto existing = m_actionsByUID->get(upper(uid)).asRef<KPActionEntry>();
    RefPtr<KPActionBase> object = existing ? existing->action() : nullptr;
    if (!existing) {
        object = loadFirstActionFromFile(Paths::join(folder, format("%@.action", { uid })));
        if (!object)
            return;
        bool isFolder = dynamic_cast<KPActionFolder*>(object.get());
        const KPActionBase* place = isFolder ? nullptr : target;
        takeFreeSlot(*object, place);
        addAction(object, place);
    }
    auto children = sample->actionEntries();
    if (!children || !object || !dynamic_cast<KPActionFolder*>(object.get()))
        return;
    for (const auto& element : *children) {
        if (auto child = element.asRef<KPActionEntry>())
            importSampleEntry(child, folder, object.get());
    }
}

void KPActionDataSource::copySampleData(const String& actionsFolder, const String& sampleActionsFolder)
{
    String error;
    if (!FileSystem::createDirectory(actionsFolder, &error)) {
        Log::write("Unable to install sample data: %@.%@", { actionsFolder, error });
        return;
    }
    auto paths = FileSystem::subpathsOfDirectory(sampleActionsFolder, &error);
    if (!paths)
        return;
    for (const auto& path : *paths) {
        String source = Paths::join(sampleActionsFolder, path);
        if (FileSystem::isDirectory(source))
            continue;
        String destination = Paths::join(actionsFolder, PathText::lastPathComponent(path));
        if (!FileSystem::copyItem(source, destination, &error))
            Log::write("Unable to install sample data: %@.%@", { destination, error });
    }
}
