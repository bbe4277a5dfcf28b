#include "model/KPActionDataSource.h"

#include "crypto/UUID.h"
#include "defaults/UserDefaults.h"
#include "engine/KPActionContext.h"
#include "engine/KPActionContextConstants.h"
#include "engine/KPInUseRegistry.h"
#include "engine/KPLocalActionContext.h"
#include "engine/KPRuntimeActionContext.h"
#include "engine/KPSystemActionContext.h"
#include "engine/KPVariableNames.h"
#include "fs/FileSystem.h"
#include "fs/PathText.h"
#include "fs/Paths.h"
#include "model/KPAction.h"
#include "model/KPActionBase.h"
#include "model/KPActionDirectory.h"
#include "model/KPActionEntry.h"
#include "model/KPActionIcon.h"
#include "model/KPAppDirectoryProvider.h"
#include "model/KPJSONSerializer.h"
#include "net/URL.h"
#include "runtime/Array.h"
#include "runtime/Dictionary.h"
#include "runtime/Exception.h"
#include "runtime/Format.h"
#include "runtime/Log.h"
#include "runtime/Set.h"
#include "services/KPStorageConstants.h"
#include "utilities/KPImageValueHolder.h"
#include "utilities/KPValueHolder.h"
#include "utilities/KPValueHolderContainer.h"
#include <filesystem>
#include <functional>
#include <optional>
#include <unordered_set>

using namespace Orvex;

namespace {

// Containers nested deeper than this are not walked: a list that holds itself must not hang a walk.
constexpr int maximumValueDepth = 64;

String folderOrNull(const String& path, bool ensure)
{
    return ensure ? KPActionDataSource::ensurePathExists(path) : path;
}

// "Temp" in the documents folder; a path that is only looked at makes no folder (each run's end asks
// for one).
String temporaryRoot(bool ensure)
{
    return Paths::join(ensure ? KPActionDataSource::documentsFolder() : Paths::documentsFolderPath(), "Temp");
}

// The path with symbolic links, "." and ".." resolved and no trailing slash; the parts that do not
// exist are normalised as text. Relative texts are not paths of ours and come back empty.
std::string canonicalPath(const String& path)
{
    if (!path.startsWith("/"))
        return {};
    std::error_code error;
    std::filesystem::path canonical = std::filesystem::weakly_canonical(path.utf8(), error);
    if (error)
        canonical = std::filesystem::path(path.utf8()).lexically_normal();
    std::string text = canonical.string();
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return text;
}

bool isInside(const std::string& path, const std::string& folder)
{
    if (folder == "/")
        return path.size() > 1 && path.front() == '/';
    return path.size() > folder.size() && path.starts_with(folder) && path[folder.size()] == '/';
}

bool isRealDirectory(const std::filesystem::path& path)
{
    std::error_code error;
    return std::filesystem::symlink_status(path, error).type() == std::filesystem::file_type::directory;
}

// Visits every value of the contexts from the given one outward.
void forEachVariableValue(RefPtr<KPActionContext> scope, const std::function<void(const Value&)>& visit)
{
    std::unordered_set<const KPActionContext*> seen;
    while (scope && seen.insert(scope.get()).second) {
        auto variables = scope->variables();
        for (const auto& entry : *variables)
            visit(entry.second);
        scope = scope->parentContext();
    }
}

RefPtr<KPActionContext> contextOfAction(const KPActionBase* action)
{
    auto* plainAction = dynamic_cast<const KPAction*>(action);
    return plainAction ? RefPtr<KPActionContext>(plainAction->actionContext()) : nullptr;
}

void addHolderUID(const Value& holder, Set& result)
{
    if (auto* valueHolder = holder.as<KPValueHolder>()) {
        String uid = valueHolder->valueIDText();
        if (!uid.isNull())
            result.add(uid);
    }
}

void addContainerHolderUIDs(const KPValueHolderContainer& container, Set& result)
{
    if (auto holders = container.valueHolders()) {
        for (const auto& holder : *holders)
            addHolderUID(holder, result);
    }
}

void addHolderUIDsOfValue(const Value& value, Set& result)
{
    if (value.as<KPValueHolder>()) {
        addHolderUID(value, result);
        return;
    }
    if (auto* list = value.asArray()) {
        for (const auto& element : *list) {
            if (element.as<KPValueHolder>())
                addHolderUID(element, result);
            else if (auto* container = dynamic_cast<KPValueHolderContainer*>(element.object()))
                addContainerHolderUIDs(*container, result);
        }
        return;
    }
    if (auto* container = dynamic_cast<KPValueHolderContainer*>(value.object()))
        addContainerHolderUIDs(*container, result);
}

void addUsedFiles(const Value& value, Set& result, int depth)
{
    if (depth > maximumValueDepth)
        return;
    if (value.isString()) {
        result.add(value);
    } else if (auto* url = value.as<URL>()) {
        if (url->isFileURL())
            result.add(url->path());
    } else if (auto* list = value.asArray()) {
        for (const auto& element : *list)
            addUsedFiles(element, result, depth + 1);
    } else if (auto* map = value.asDictionary()) {
        for (const auto& entry : *map)
            addUsedFiles(entry.second, result, depth + 1);
    }
}

// What is in use outside the store: the runs under way, the parked runs, the registered paths and the
// registered value sources. `complete` is NO when some holder could not be read: the clean-ups that
// judge files by what is held then delete nothing.
struct InUse {
    std::vector<RefPtr<KPActionContext>> contexts;
    std::vector<Value> values;
    std::vector<String> temporaryPaths;
    bool complete { true };
    // NO when the parked runs could not be listed: their temporary folders are then unknown.
    bool parkedRunsKnown { true };

    void visitValues(const std::function<void(const Value&)>& visit) const
    {
        for (const auto& context : contexts)
            forEachVariableValue(context, visit);
        for (const auto& value : values) {
            if (auto* action = value.as<KPActionBase>()) {
                if (auto context = contextOfAction(action))
                    forEachVariableValue(context, visit);
            } else if (auto* context = value.as<KPActionContext>()) {
                forEachVariableValue(context, visit);
            } else {
                visit(value);
            }
        }
    }
};

String runUIDOf(const KPActionContext& context)
{
    return context.ownValue(KPVariableNames::shared().uid).string();
}

String actionUIDOfRun(const KPActionContext& context)
{
    auto* run = dynamic_cast<const KPRuntimeActionContext*>(&context);
    if (!run)
        return {};
    auto* action = dynamic_cast<KPActionBase*>(run->action().get());
    return action ? action->uid() : String();
}

void addTemporaryFolder(InUse& inUse, const String& name)
{
    if (Paths::isPlainFileName(name))
        inUse.temporaryPaths.push_back(KPActionDataSource::temporaryFolder(false, name));
}

InUse collectInUse()
{
    InUse inUse;
    auto& registry = KPInUseRegistry::shared();
    for (const auto& run : registry.runs()) {
        inUse.contexts.push_back(run);
        addTemporaryFolder(inUse, runUIDOf(*run));
        // Folders made with newTemporaryFolderForAction: are keyed by the running action.
        addTemporaryFolder(inUse, actionUIDOfRun(*run));
    }
    for (const auto& path : registry.paths())
        inUse.temporaryPaths.push_back(path);
    for (const auto& source : registry.valueSources()) {
        std::optional<std::vector<Value>> values;
        try {
            values = source();
        } catch (const Exception& exception) {
            Log::exception(exception);
        } catch (const std::exception& exception) {
            Log::exception(exception);
        }
        if (!values) {
            inUse.complete = false;
            continue;
        }
        inUse.values.insert(inUse.values.end(), values->begin(), values->end());
    }

    // The catalogues' actions are held outside the store, and no process need have opened them.
    if (auto held = KPActionDirectory::actionDirectory()->actionsInUse()) {
        for (auto& action : *held)
            inUse.values.push_back(Value(std::move(action)));
    } else {
        inUse.complete = false;
    }

    // Parked runs wait to be resumed: their files and folders stay, and so does whatever they hold.
    String actions = Paths::join(KPActionDataSource::documentsFolder(), "Actions");
    if (!FileSystem::isDirectory(actions))
        return inUse;
    auto entries = FileSystem::subpathsOfDirectory(actions);
    if (!entries) {
        inUse.complete = false;
        inUse.parkedRunsKnown = false;
        return inUse;
    }
    for (const auto& relative : *entries) {
        if (!KPRuntimeActionContext::isRuntimeContextFile(relative))
            continue;
        String uid = PathText::deletingPathExtension(relative);
        addTemporaryFolder(inUse, PathText::lastPathComponent(uid));
        // Only a parked run directly in "Actions" named by its run uid can be resumed.
        if (!UUID::isUUIDShaped(uid))
            continue;
        RefPtr<KPRuntimeActionContext> parked = KPRuntimeActionContext::loadFromFile(uid);
        if (!parked) {
            Log::write("Unable to read parked run '%@': its files are kept", { uid });
            inUse.complete = false;
            continue;
        }
        inUse.contexts.push_back(parked);
    }
    return inUse;
}

// The folders in "Temp" (and "Temp" itself) that a process holds registered as in use: another process
// of the executable shares the documents folder, and its registrations are not in this one's registry.
std::vector<String> heldTemporaryFolders(const String& temporaryFolder)
{
    std::vector<String> held;
    std::function<void(const std::filesystem::path&)> walk = [&](const std::filesystem::path& folder) {
        if (KPInUseRegistry::isHeldByAnyProcess(String(folder.string()))) {
            held.push_back(String(folder.string()));
            return;
        }
        std::error_code error;
        for (const auto& item : std::filesystem::directory_iterator(folder, error)) {
            if (isRealDirectory(item.path()))
                walk(item.path());
        }
    };
    walk(std::filesystem::path(temporaryFolder.utf8()));
    return held;
}

// Deletes everything in "Temp" except the protected paths and the folders a process holds (and the
// folders leading to them).
void removeTemporaryFolder(const String& temporaryFolder, std::vector<String> protectedPaths)
{
    std::string root = canonicalPath(temporaryFolder);
    for (auto& path : heldTemporaryFolders(temporaryFolder))
        protectedPaths.push_back(std::move(path));
    std::vector<std::string> kept;
    for (const auto& path : protectedPaths) {
        std::string canonical = canonicalPath(path);
        if (canonical.empty())
            continue;
        // A registration of "Temp" itself or of a folder around it keeps all of it.
        if (canonical == root || isInside(root, canonical))
            return;
        if (isInside(canonical, root))
            kept.push_back(canonical);
    }
    if (kept.empty()) {
        FileSystem::removeItem(temporaryFolder);
        return;
    }
    std::function<void(const std::filesystem::path&)> prune = [&](const std::filesystem::path& folder) {
        std::error_code error;
        for (const auto& item : std::filesystem::directory_iterator(folder, error)) {
            std::string canonical = canonicalPath(String(item.path().string()));
            bool isKept = false;
            bool holdsKept = false;
            for (const auto& path : kept) {
                isKept = isKept || path == canonical;
                holdsKept = holdsKept || isInside(path, canonical);
            }
            if (isKept)
                continue;
            if (holdsKept) {
                if (isRealDirectory(item.path()))
                    prune(item.path());
                continue;
            }
            FileSystem::removeItem(String(item.path().string()));
        }
    };
    prune(std::filesystem::path(temporaryFolder.utf8()));
}

// Whether the suite holds an index that gave no entries: a store that could not be read.
bool indexUnreadable(KPActionDataSource& store)
{
    auto entries = store.actionEntries();
    if (entries && entries->count())
        return false;
    auto suite = KPActionDataSource::userDefaults();
    auto data = suite ? suite->dataForKey(ACTION_DATA_SOURCE_KEY_INDEX) : nullptr;
    if (!data || !data->length())
        return false;
    try {
        auto list = KPJSONSerializer().deSerializeFromNSData(data.get()).asRef<Array>();
        return !list || list->count();
    } catch (const Exception&) {
        return true;
    }
}

// The stored actions and folders (folders with their children), loaded; none when the store could not
// tell what it holds: an unreadable index, or an entry whose record does not load.
std::optional<std::vector<RefPtr<KPActionBase>>> storedObjects(KPActionDataSource& store)
{
    store.loadActionIndex(false);
    if (indexUnreadable(store)) {
        Log::write("The action index could not be read");
        return std::nullopt;
    }
    std::vector<RefPtr<KPActionBase>> objects;
    auto entries = store.allActionEntries(true);
    if (!entries)
        entries = Array::create();
    for (const auto& element : *entries) {
        auto* entry = element.as<KPActionEntry>();
        auto object = entry ? entry->action() : nullptr;
        if (!object) {
            Log::write("The stored action '%@' could not be loaded", { entry ? entry->actionUID() : String() });
            return std::nullopt;
        }
        objects.push_back(object);
    }
    return objects;
}

// Visits the values of every stored action's context chain.
void visitStoredValues(const std::vector<RefPtr<KPActionBase>>& objects, const std::function<void(const Value&)>& visit)
{
    for (const auto& object : objects) {
        if (auto context = contextOfAction(object.get()))
            forEachVariableValue(context, visit);
    }
}

std::vector<RefPtr<KPActionBase>> storedObjectsOrNone(KPActionDataSource& store)
{
    auto objects = storedObjects(store);
    return objects ? std::move(*objects) : std::vector<RefPtr<KPActionBase>>();
}

// The icon file that an object's image clean-up must keep, or null.
String keptIconFile(const KPActionBase& object)
{
    auto icon = object.actionIcon();
    auto decorated = object.decoratedActionIcon();
    if (decorated && decorated != icon)
        return decorated->fileName();
    if (icon && (icon->type() == KPActionIconTypeContactPhoto || icon->type() == KPActionIconTypePhoto))
        return icon->fileName();
    return {};
}

} // namespace

String KPActionDataSource::documentsFolder()
{
    return Paths::documentsFolder();
}

String KPActionDataSource::appDataFolder()
{
    return Paths::join(Paths::resourcesFolder(), FOLDER_APP_DATA);
}

String KPActionDataSource::systemActionsFolder()
{
    return Paths::join(appDataFolder(), "System Actions");
}

String KPActionDataSource::actionsFolder()
{
    return actionsFolder(documentsFolder());
}

String KPActionDataSource::actionsFolder(const String& folder)
{
    if (folder.isEmpty())
        return {};
    return ensurePathExists(Paths::join(folder, "Actions"));
}

String KPActionDataSource::downloadsFolder()
{
    return ensurePathExists(Paths::join(documentsFolder(), "Downloads"));
}

String KPActionDataSource::dataCacheFolder()
{
    return Paths::join(documentsFolder(), "Data Cache");
}

String KPActionDataSource::dataCacheFolder(const String& uid)
{
    return dataCacheFolder(uid, true);
}

String KPActionDataSource::dataCacheFolder(const String& uid, bool ensure)
{
    // The uid comes from a record: "Data Cache/.." would be the documents folder, deleted whole with
    // the action.
    if (!Paths::isPlainFileName(uid))
        return {};
    return folderOrNull(Paths::join(dataCacheFolder(), uid), ensure);
}

String KPActionDataSource::imageCacheFolder(const String& uid)
{
    return dataCacheFolder(uid);
}

String KPActionDataSource::temporaryFolder()
{
    return temporaryFolder(true);
}

String KPActionDataSource::temporaryFolder(bool ensure)
{
    return folderOrNull(temporaryRoot(ensure), ensure);
}

String KPActionDataSource::temporaryFolderForUUID(const String& uuid)
{
    return temporaryFolder(true, uuid);
}

String KPActionDataSource::temporaryFolder(bool ensure, const String& uuid)
{
    String folder = temporaryRoot(ensure);
    if (!uuid.isEmpty()) {
        if (!Paths::isPlainFileName(uuid))
            return {};
        folder = Paths::join(folder, uuid);
    }
    return folderOrNull(folder, ensure);
}

String KPActionDataSource::newTemporaryFolder(bool ensure)
{
    return temporaryFolder(ensure, UUID::createString());
}

String KPActionDataSource::newTemporaryFolderForAction(const KPActionBase* action, bool)
{
    // Made whatever the flag says: callers write into it at once.
    String actionFolder = temporaryFolder(false, action ? action->uid() : String());
    if (!action || actionFolder.isNull() || action->uid().isEmpty())
        return {};
    return ensurePathExists(Paths::join(actionFolder, UUID::createString()));
}

String KPActionDataSource::ensurePathExists(const String& path)
{
    if (path.isEmpty())
        return {};
    if (FileSystem::isDirectory(path))
        return path;
    String error;
    if (FileSystem::fileExists(path))
        error = format("'%@' exists and is not a folder", { path });
    else if (FileSystem::createDirectory(path, &error))
        return path;
    Log::write("Unable to create a directory: %@", { error });
    return {};
}

String KPActionDataSource::makeCopyOfFile(const String& path, const String& folder)
{
    String name = PathText::lastPathComponent(path);
    String error;
    if (!Paths::isPlainFileName(name) || folder.isEmpty()) {
        error = format("'%@' cannot be copied into '%@'", { path, folder });
    } else {
        String destination = Paths::join(folder, name);
        if (FileSystem::copyItem(path, destination, &error))
            return destination;
    }
    Log::write("Unable to copy file. %@", { error });
    return {};
}

void KPActionDataSource::clearCachedData()
{
    if (auto entries = actionEntries()) {
        // The copy is held: a range-for over the dereferenced temporary would walk a freed array.
        auto snapshot = entries->copy();
        for (const auto& element : *snapshot) {
            if (auto* entry = element.as<KPActionEntry>())
                entry->clearCachedData();
        }
    }
    KPSystemActionContext::instance()->clearCachedData();
}

RefPtr<Set> KPActionDataSource::listUniqueValueHolderUIDsForAction(const KPActionBase* action)
{
    auto result = Set::create();
    if (auto context = contextOfAction(action))
        forEachVariableValue(context, [&](const Value& value) { addHolderUIDsOfValue(value, *result); });
    return result;
}

RefPtr<Set> KPActionDataSource::listUniqueValueHolderUIDs()
{
    auto result = Set::create();
    visitStoredValues(storedObjectsOrNone(*this), [&](const Value& value) { addHolderUIDsOfValue(value, *result); });
    return result;
}

void KPActionDataSource::listUsedDownloadedFilesForValue(const Value& value, Set& result)
{
    addUsedFiles(value, result, 0);
}

RefPtr<Set> KPActionDataSource::listUsedDownloadedFiles(const KPActionBase* action)
{
    auto result = Set::create();
    if (auto context = contextOfAction(action))
        forEachVariableValue(context, [&](const Value& value) { addUsedFiles(value, *result, 0); });
    return result;
}

RefPtr<Set> KPActionDataSource::listUsedDownloadedFiles()
{
    auto result = Set::create();
    visitStoredValues(storedObjectsOrNone(*this), [&](const Value& value) { addUsedFiles(value, *result, 0); });
    return result;
}

void KPActionDataSource::removeUnusedDownloadedFiles(const String& folder, const Set& usedDownloadedFiles)
{
    if (folder.isEmpty() || !isRealDirectory(std::filesystem::path(folder.utf8())))
        return;
    std::unordered_set<std::string> used;
    for (const auto& path : usedDownloadedFiles) {
        std::string canonical = canonicalPath(path.string());
        if (!canonical.empty())
            used.insert(canonical);
    }
    // Children first, so that a folder emptied by the walk can go; deletion errors are ignored.
    std::function<void(const std::filesystem::path&)> walk = [&](const std::filesystem::path& current) {
        std::error_code error;
        std::vector<std::filesystem::path> items;
        for (const auto& item : std::filesystem::directory_iterator(current, error))
            items.push_back(item.path());
        for (const auto& item : items) {
            if (used.contains(canonicalPath(String(item.string()))))
                continue;
            if (isRealDirectory(item)) {
                walk(item);
                std::error_code emptyError;
                if (std::filesystem::is_empty(item, emptyError) && !emptyError)
                    FileSystem::removeItem(String(item.string()));
                continue;
            }
            FileSystem::removeItem(String(item.string()));
        }
    };
    walk(std::filesystem::path(folder.utf8()));
}

void KPActionDataSource::removeTemporaryFiles()
{
    InUse inUse = collectInUse();

    String temporary = temporaryFolder(false);
    if (FileSystem::fileExists(temporary) && inUse.parkedRunsKnown)
        removeTemporaryFolder(temporary, inUse.temporaryPaths);

    // Parked runs are not deleted here: they wait to be resumed, and the engine removes each one when
    // it resumes or drops it.

    KPImageValueHolder::retainAssets([&]() -> std::optional<std::vector<String>> {
        auto objects = storedObjects(*this);
        if (!objects || !inUse.complete)
            return std::nullopt;
        std::vector<String> names;
        auto uids = Set::create();
        visitStoredValues(*objects, [&](const Value& value) { addHolderUIDsOfValue(value, *uids); });
        inUse.visitValues([&](const Value& value) { addHolderUIDsOfValue(value, *uids); });
        for (const auto& uid : *uids)
            names.push_back(uid.string());
        for (const auto& object : *objects) {
            String file = keptIconFile(*object);
            if (!file.isEmpty())
                names.push_back(file);
        }
        auto directory = KPAppDirectoryProvider::appDirectory();
        for (const auto& entry : directory->userAppDirectoryEntries())
            names.push_back(directory->uid(entry));
        return names;
    });

    String downloads = Paths::join(documentsFolder(), "Downloads");
    if (!FileSystem::isDirectory(downloads))
        return;
    auto objects = storedObjects(*this);
    if (!objects || !inUse.complete) {
        Log::write("Skipped the clean-up of downloaded files: not every holder could be read");
        return;
    }
    auto used = Set::create();
    visitStoredValues(*objects, [&](const Value& value) { addUsedFiles(value, *used, 0); });
    inUse.visitValues([&](const Value& value) { addUsedFiles(value, *used, 0); });
    removeUnusedDownloadedFiles(downloads, *used);
}

void KPActionDataSource::reloadImageValueHolders()
{
    // Reloaded outside the contexts' locks: a reload reads the images store. A holder that decoded nothing
    // has nothing stale to drop and decodes the new file when first asked.
    for (const auto& holder : imageValueHolders()) {
        if (holder->hasLoadedImage())
            holder->resetAndReload();
    }
}

std::vector<RefPtr<KPImageValueHolder>> KPActionDataSource::imageValueHolders()
{
    std::vector<RefPtr<KPImageValueHolder>> holders;
    auto collect = [&](const Value& value) {
        if (auto* holder = value.as<KPImageValueHolder>()) {
            holders.push_back(holder);
        } else if (auto* list = value.asArray()) {
            for (const auto& element : *list) {
                if (auto* elementHolder = element.as<KPImageValueHolder>())
                    holders.push_back(elementHolder);
            }
        }
    };
    visitStoredValues(storedObjectsOrNone(*this), collect);
    return holders;
}
