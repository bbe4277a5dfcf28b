#include "services/KPStagedRestore.h"

#include "archive/ZipReader.h"
#include "fs/FileSystem.h"
#include "fs/PathText.h"
#include "fs/Paths.h"
#include "model/KPActionBase.h"
#include "model/KPActionDataSource.h"
#include "model/KPActionEntry.h"
#include "model/KPJSONSerializer.h"
#include "runtime/Array.h"
#include "runtime/Data.h"
#include "runtime/Exception.h"
#include "runtime/Format.h"
#include "serialization/JSONReader.h"
#include <filesystem>
#include <set>

using namespace Orvex;

namespace {

constexpr const char* stagedActionsFolder = "Actions";
constexpr const char* stagedIndexFile = "index.actions";

// The folders whose files are taken directly, and the one taken whole.
const char* const layoutFlatFolders[] = { "Actions", "Icons", "Contact Icons", "Photo Icons", "Images", "Statistics" };
constexpr const char* stagedSavedDataFolder = "Saved Data";
constexpr const char* stagedSettingsFile = "settings.data";

bool failStaging(String* error, const String& message)
{
    if (error)
        *error = message;
    return false;
}

Value readStagedRecord(const String& path)
{
    auto data = FileSystem::readFile(path);
    if (!data)
        return {};
    try {
        return KPJSONSerializer().deSerializeFromNSData(data.get());
    } catch (const Exception&) {
        return {};
    }
}

bool isStagedJSON(const String& path, bool requireObject)
{
    auto data = FileSystem::readFile(path);
    if (!data)
        return false;
    Value value = JSONReader::read(*data);
    return requireObject ? value.isDictionary() : !value.isNil();
}

std::vector<String> stagedFilesIn(const String& folder)
{
    std::vector<String> files;
    auto entries = FileSystem::subpathsOfDirectory(folder);
    for (const auto& entry : entries ? *entries : std::vector<String>()) {
        if (!entry.contains("/") && !FileSystem::isDirectory(Paths::join(folder, entry)))
            files.push_back(entry);
    }
    return files;
}

// The relative paths of the layout's files below the folder.
std::vector<String> layoutFiles(const String& folder)
{
    std::vector<String> files;
    for (const char* name : layoutFlatFolders) {
        for (const auto& file : stagedFilesIn(Paths::join(folder, name)))
            files.push_back(Paths::join(name, file));
    }
    if (FileSystem::fileExists(Paths::join(folder, stagedSettingsFile))
        && !FileSystem::isDirectory(Paths::join(folder, stagedSettingsFile)))
        files.push_back(stagedSettingsFile);
    String saved = Paths::join(folder, stagedSavedDataFolder);
    auto entries = FileSystem::isDirectory(saved) ? FileSystem::subpathsOfDirectory(saved) : std::nullopt;
    for (const auto& entry : entries ? *entries : std::vector<String>()) {
        if (!FileSystem::isDirectory(Paths::join(saved, entry)))
            files.push_back(Paths::join(stagedSavedDataFolder, entry));
    }
    return files;
}

// Whether the folder holds plain files only, so that moving it whole moves just the layout's files.
bool holdsPlainFilesOnly(const String& folder)
{
    std::error_code error;
    std::filesystem::directory_iterator each(folder.utf8(), error);
    for (std::filesystem::directory_iterator end; !error && each != end; each.increment(error)) {
        if (!each->is_regular_file(error) || each->is_symlink(error))
            return false;
    }
    return !error;
}

} // namespace

KPStagedRestore::KPStagedRestore(String folder, size_t actionCount)
    : m_folder(std::move(folder))
    , m_actionCount(actionCount)
{
}

KPStagedRestore::~KPStagedRestore()
{
    FileSystem::removeItem(m_folder);
}

RefPtr<KPStagedRestore> KPStagedRestore::stage(const String& archivePath, const String& password, String* error)
{
    ZipReader reader(archivePath);
    reader.setPassword(password);
    if (!reader.open(error) || !reader.checkEntries(error))
        return nullptr;
    String folder = KPActionDataSource::newTemporaryFolder(true);
    if (folder.isNull()) {
        failStaging(error, String("No room to unpack the backup"));
        return nullptr;
    }
    // Owned from here on: every failure below removes the staging folder.
    size_t actionCount = 0;
    auto staged = make<KPStagedRestore>(folder, actionCount);
    if (!reader.extractTo(folder, {}, error) || !checkLayout(folder, &actionCount, error))
        return nullptr;
    staged->m_actionCount = actionCount;
    return staged;
}

bool KPStagedRestore::checkLayout(const String& folder, size_t* actionCount, String* error)
{
    String actions = Paths::join(folder, stagedActionsFolder);
    String indexPath = Paths::join(actions, stagedIndexFile);
    if (!FileSystem::fileExists(indexPath))
        return failStaging(error, String("The archive holds no backup of actions"));
    Value indexRecord = readStagedRecord(indexPath);
    auto* index = indexRecord.asArray();
    if (!index)
        return failStaging(error, String("The backup's list of actions cannot be read"));

    std::set<String> records;
    for (const auto& file : stagedFilesIn(actions)) {
        String path = Paths::join(actions, file);
        String extension = PathText::pathExtension(file);
        if (extension == "action") {
            if (!readStagedRecord(path).as<KPActionBase>())
                return failStaging(error, format("The backed up action \"%@\" cannot be read", { file }));
            records.insert(PathText::deletingPathExtension(file).uppercased());
        } else if (extension == "context" || extension == "familyContext") {
            if (!readStagedRecord(path).as<Object>())
                return failStaging(error, format("The backed up variables \"%@\" cannot be read", { file }));
        } else if (extension == "appDirectory" && !isStagedJSON(path, false))
            return failStaging(error, format("The backed up app directory \"%@\" cannot be read", { file }));
    }

    size_t count = 0;
    std::vector<Value> entries(index->items());
    for (size_t position = 0; position < entries.size(); ++position) {
        auto* entry = entries[position].as<KPActionEntry>();
        if (!entry)
            return failStaging(error, String("The backup's list of actions cannot be read"));
        if (!records.contains(entry->actionUID().uppercased()))
            return failStaging(error, format("The backup lacks the action \"%@\"", { entry->actionUID() }));
        ++count;
        if (auto children = entry->actionEntries()) {
            for (const auto& child : *children)
                entries.push_back(child);
        }
    }
    for (const auto& file : stagedFilesIn(Paths::join(folder, "Statistics"))) {
        if (!isStagedJSON(Paths::join(folder, Paths::join("Statistics", file)), false))
            return failStaging(error, format("The backed up usage record \"%@\" cannot be read", { file }));
    }
    String settings = Paths::join(folder, stagedSettingsFile);
    if (FileSystem::fileExists(settings) && !isStagedJSON(settings, true))
        return failStaging(error, String("The backed up settings cannot be read"));
    if (actionCount)
        *actionCount = count;
    return true;
}

bool KPStagedRestore::moveLayout(
    const String& from, const String& to, const String& aside, std::vector<String>& moved, String* error)
{
    std::set<String> madeFolders;
    auto makeFolder = [&](const String& folder) {
        if (madeFolders.contains(folder))
            return true;
        if (!FileSystem::createDirectory(folder, error))
            return false;
        madeFolders.insert(folder);
        return true;
    };
    // A folder the target lacks moves in one rename instead of file by file; the rename never replaces.
    for (const char* name : layoutFlatFolders) {
        String source = Paths::join(from, name);
        String target = Paths::join(to, name);
        if (FileSystem::isDirectory(source) && !FileSystem::fileExists(target) && holdsPlainFilesOnly(source)
            && makeFolder(to) && FileSystem::moveItem(source, target))
            moved.push_back(target);
    }
    for (const auto& relative : layoutFiles(from)) {
        String source = Paths::join(from, relative);
        String target = Paths::join(to, relative);
        if (!makeFolder(PathText::deletingLastPathComponent(target)))
            return false;
        if (FileSystem::fileExists(target)) {
            String kept = Paths::join(aside, relative);
            bool keptAside = !aside.isNull() && makeFolder(PathText::deletingLastPathComponent(kept))
                && FileSystem::moveItem(target, kept, error);
            if (!keptAside && (!aside.isNull() || !FileSystem::removeItem(target, error)))
                return false;
        }
        if (!FileSystem::moveItem(source, target, error))
            return false;
        moved.push_back(target);
    }
    return true;
}

void KPStagedRestore::undoMove(const String& to, const String& aside, const std::vector<String>& moved)
{
    for (const auto& path : moved)
        FileSystem::removeItem(path);
    if (aside.isNull())
        return;
    std::vector<String> ignored;
    moveLayout(aside, to, {}, ignored, nullptr);
}
