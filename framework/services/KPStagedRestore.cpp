#include "services/KPStagedRestore.h"

#include "archive/ZipEntryName.h"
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
#include "runtime/Dictionary.h"
#include "runtime/Exception.h"
#include "runtime/Format.h"
#include "serialization/JSONReader.h"
#include <algorithm>
#include <cstdint>
#include <set>
#include <sys/stat.h>
#include <unordered_map>
#include <unordered_set>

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
    auto entries = FileSystem::contentsOfDirectory(folder);
    for (const auto& entry : entries ? *entries : std::vector<FileSystem::DirectoryEntry>()) {
        if (entry.kind == FileSystem::EntryKind::File)
            files.push_back(entry.name);
    }
    return files;
}

// The records that checking reads (the "Actions" and "Statistics" files and the settings), as paths
// relative to the staging folder.
std::vector<String> stagedRecordFiles(const String& folder)
{
    std::vector<String> files;
    for (const char* name : { stagedActionsFolder, "Statistics" }) {
        for (const auto& file : stagedFilesIn(Paths::join(folder, name)))
            files.push_back(Paths::join(name, file));
    }
    if (FileSystem::fileExists(Paths::join(folder, stagedSettingsFile)))
        files.push_back(stagedSettingsFile);
    return files;
}

void collectFiles(const String& folder, const String& relative, std::vector<String>& files)
{
    auto entries = FileSystem::contentsOfDirectory(folder);
    for (const auto& entry : entries ? *entries : std::vector<FileSystem::DirectoryEntry>()) {
        if (entry.kind == FileSystem::EntryKind::File)
            files.push_back(Paths::join(relative, entry.name));
        else if (entry.kind == FileSystem::EntryKind::Folder)
            collectFiles(Paths::join(folder, entry.name), Paths::join(relative, entry.name), files);
    }
}

// The relative paths of the layout's files below the folder.
std::vector<String> layoutFiles(const String& folder)
{
    std::vector<String> files;
    for (const char* name : layoutFlatFolders) {
        for (const auto& file : stagedFilesIn(Paths::join(folder, name)))
            files.push_back(Paths::join(name, file));
    }
    for (const auto& file : stagedFilesIn(folder)) {
        if (file == stagedSettingsFile)
            files.push_back(file);
    }
    collectFiles(Paths::join(folder, stagedSavedDataFolder), stagedSavedDataFolder, files);
    return files;
}

// Whether the folder holds plain files only (in folders of them, when allowed), so that moving it
// whole moves just the layout's files.
bool holdsPlainFilesOnly(const String& folder, bool inFolders)
{
    auto entries = FileSystem::contentsOfDirectory(folder);
    if (!entries)
        return false;
    for (const auto& entry : *entries) {
        if (entry.kind == FileSystem::EntryKind::File)
            continue;
        if (!inFolders || entry.kind != FileSystem::EntryKind::Folder
            || !holdsPlainFilesOnly(Paths::join(folder, entry.name), true))
            return false;
    }
    return true;
}

// Whether every entry of the target folder is a plain file, or (when allowed) a folder of them, that
// the staged folder holds too, of the same kind: swapping the two folders whole then replaces the
// same files that swapping them one by one would, and leaves nothing of the target's behind.
bool holdsOnlyWhatIsStaged(const String& target, const String& staged, bool inFolders)
{
    auto targetEntries = FileSystem::contentsOfDirectory(target);
    auto stagedEntries = targetEntries ? FileSystem::contentsOfDirectory(staged) : std::nullopt;
    if (!stagedEntries)
        return false;
    std::unordered_map<String, FileSystem::EntryKind> stagedKinds;
    stagedKinds.reserve(stagedEntries->size());
    for (auto& entry : *stagedEntries)
        stagedKinds.emplace(std::move(entry.name), entry.kind);
    for (const auto& entry : *targetEntries) {
        auto found = stagedKinds.find(entry.name);
        if (found == stagedKinds.end() || found->second != entry.kind)
            return false;
        if (entry.kind == FileSystem::EntryKind::File)
            continue;
        if (entry.kind != FileSystem::EntryKind::Folder || !inFolders
            || !holdsOnlyWhatIsStaged(Paths::join(target, entry.name), Paths::join(staged, entry.name), true))
            return false;
    }
    return true;
}

// A link on the way from the data root (or, for a folder outside it, from `to`) to the folder a file is
// moved into: a restore never writes through one into whatever it leads to. Most files share their
// folder with others, so each folder found free of links is walked once.
String linkOnTheWayToFolder(const String& to, const String& folder, std::unordered_set<String>& freeFolders)
{
    if (freeFolders.contains(folder))
        return {};
    String link = FileSystem::firstLinkBelow(Paths::dataRoot(), folder);
    if (link.isNull())
        link = FileSystem::firstLinkBelow(to, folder);
    if (link.isNull())
        freeFolders.insert(folder);
    return link;
}

String linkOnTheWay(const String& to, const String& target, std::unordered_set<String>& freeFolders)
{
    return linkOnTheWayToFolder(to, PathText::deletingLastPathComponent(target), freeFolders);
}

} // namespace

KPStagedRestore::KPStagedRestore(String folder, size_t actionCount)
    : m_folder(std::move(folder))
    , m_actionCount(actionCount)
{
}

KPStagedRestore::~KPStagedRestore()
{
    FileSystem::removeItemInBackground(m_folder);
}

RefPtr<KPStagedRestore> KPStagedRestore::stage(const String& archivePath, const String& password, String* error)
{
    ZipReader reader(archivePath);
    reader.setPassword(password);
    if (!reader.open(error) || !reader.checkEntries(error) || !checkEntryNames(reader, error))
        return nullptr;
    String temporary = KPActionDataSource::temporaryFolder(false);
    if (String link = FileSystem::firstLinkBelow(Paths::dataRoot(), temporary); !link.isNull()) {
        failStaging(error, format("The backup is not unpacked through the link \"%@\"", { link }));
        return nullptr;
    }
    String folder = KPActionDataSource::newTemporaryFolder(true);
    if (folder.isNull()) {
        failStaging(error, String("No room to unpack the backup"));
        return nullptr;
    }
    // Every refusal from here on removes the staging folder before it answers. Unpacking writes no
    // entry beyond the size the archive gives it, so the sizes bound what staging can write.
    auto refuse = [&] {
        FileSystem::removeItem(folder);
        return nullptr;
    };
    uint64_t total = reader.unpackedSize();
    auto available = FileSystem::availableSpace(folder);
    if (!available || total > *available) {
        failStaging(error, format("The backup needs %lld bytes to unpack, and %lld are free",
            { static_cast<int64_t>(std::min<uint64_t>(total, INT64_MAX)), static_cast<int64_t>(available.value_or(0)) }));
        return refuse();
    }
    size_t actionCount = 0;
    auto records = Dictionary::create();
    if (!reader.extractTo(folder, {}, error) || !checkLayout(folder, &actionCount, error, records.get()))
        return refuse();
    auto staged = make<KPStagedRestore>(folder, actionCount);
    staged->m_records = std::move(records);
    return staged;
}

bool KPStagedRestore::checkEntryNames(const ZipReader& reader, String* error)
{
    // The backup's files are unpacked one over the other: a name given twice would restore whichever
    // copy came last.
    std::unordered_set<String> paths;
    paths.reserve(reader.entries().size());
    for (const auto& entry : reader.entries()) {
        if (entry.isFolder)
            continue;
        String path;
        for (const auto& component : ZipEntryName::components(entry.name))
            path = path.isNull() ? component : Paths::join(path, component);
        if (!path.isNull() && !paths.insert(path).second)
            return failStaging(error, format("The backup names \"%@\" twice", { path }));
    }
    return true;
}

bool KPStagedRestore::canMoveIn(const String& documentsFolder, String* error) const
{
    std::unordered_set<String> freeFolders;
    for (const auto& relative : layoutFiles(m_folder)) {
        if (String link = linkOnTheWay(documentsFolder, Paths::join(documentsFolder, relative), freeFolders);
            !link.isNull())
            return failStaging(error, format("The restore does not write through the link \"%@\"", { link }));
    }
    return true;
}

bool KPStagedRestore::moveIn(const String& documentsFolder, String* error)
{
    std::vector<Move> moves;
    if (!moveLayout(m_folder, documentsFolder, moves, error)) {
        undoMove(moves);
        return false;
    }
    KPActionDataSource::dataSource()->offerReadLegacyRecords(m_records.get());
    m_records = nullptr;
    return true;
}

bool KPStagedRestore::checkLayout(const String& folder, size_t* actionCount, String* error, Dictionary* records)
{
    String actions = Paths::join(folder, stagedActionsFolder);
    String indexPath = Paths::join(actions, stagedIndexFile);
    if (!FileSystem::fileExists(indexPath))
        return failStaging(error, String("The archive holds no backup of actions"));
    for (const auto& file : stagedRecordFiles(folder)) {
        struct stat status { };
        if (::stat(Paths::join(folder, file).utf8().c_str(), &status) == 0
            && static_cast<uint64_t>(status.st_size) > maximumRecordSize)
            return failStaging(error, format("The backed up file \"%@\" is larger than %lld MB and is not read",
                { file, static_cast<int64_t>(maximumRecordSize / (1024 * 1024)) }));
    }
    Value indexRecord = readStagedRecord(indexPath);
    auto* index = indexRecord.asArray();
    if (!index)
        return failStaging(error, String("The backup's list of actions cannot be read"));

    std::set<String> recordUIDs;
    for (const auto& file : stagedFilesIn(actions)) {
        String path = Paths::join(actions, file);
        String extension = PathText::pathExtension(file);
        if (extension == "action") {
            Value record = readStagedRecord(path);
            if (!record.as<KPActionBase>())
                return failStaging(error, format("The backed up action \"%@\" cannot be read", { file }));
            String uid = PathText::deletingPathExtension(file);
            if (records)
                records->set(uid, record);
            recordUIDs.insert(uid.uppercased());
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
        if (!recordUIDs.contains(entry->actionUID().uppercased()))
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

bool KPStagedRestore::moveLayout(const String& from, const String& to, std::vector<Move>& moves, String* error)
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
    // A folder the target lacks, or holds empty, moves in one rename instead of file by file; the rename
    // never replaces. One that holds only files the staged folder has too (a backup restored over the
    // state it was made of) is swapped with it in one step, when neither it nor the way to it is a link.
    std::unordered_set<String> freeFolders;
    std::vector<String> swappedFolders;
    auto moveWhole = [&](const char* name, bool withFolders) {
        String source = Paths::join(from, name);
        String target = Paths::join(to, name);
        if (!FileSystem::isDirectory(source) || !holdsPlainFilesOnly(source, withFolders))
            return;
        bool overEmptyFolder = FileSystem::removeEmptyDirectory(target);
        if ((overEmptyFolder || !FileSystem::fileExists(target)) && makeFolder(to)
            && FileSystem::moveItem(source, target)) {
            moves.push_back(
                { overEmptyFolder ? Move::Kind::MovedOverEmptyFolder : Move::Kind::Moved, source, target, {} });
            return;
        }
        if (overEmptyFolder) {
            FileSystem::createDirectory(target);
            return;
        }
        if (linkOnTheWayToFolder(to, target, freeFolders).isNull()
            && holdsOnlyWhatIsStaged(target, source, withFolders) && FileSystem::exchangeItems(source, target)) {
            moves.push_back({ Move::Kind::Swapped, source, target, {} });
            swappedFolders.push_back(String(name) + "/");
        }
    };
    for (const char* name : layoutFlatFolders)
        moveWhole(name, false);
    moveWhole(stagedSavedDataFolder, true);

    for (const auto& relative : layoutFiles(from)) {
        // What a folder swapped whole holds now is what it replaced.
        if (std::any_of(swappedFolders.begin(), swappedFolders.end(),
                [&](const String& folder) { return relative.startsWith(folder); }))
            continue;
        String source = Paths::join(from, relative);
        String target = Paths::join(to, relative);
        if (String link = linkOnTheWay(to, target, freeFolders); !link.isNull())
            return failStaging(error, format("The restore does not write through the link \"%@\"", { link }));
        if (!makeFolder(PathText::deletingLastPathComponent(target)))
            return false;
        if (FileSystem::exchangeItems(source, target)) {
            moves.push_back({ Move::Kind::Swapped, source, target, {} });
            continue;
        }
        if (FileSystem::fileExists(target)) {
            // The file system cannot swap: the file replaced is moved aside first.
            String kept = Paths::join(Paths::join(from, ".replaced"), relative);
            if (!makeFolder(PathText::deletingLastPathComponent(kept)) || !FileSystem::moveItem(target, kept, error))
                return false;
            moves.push_back({ Move::Kind::SetAside, source, target, kept });
        } else {
            moves.push_back({ Move::Kind::Moved, source, target, {} });
        }
        if (!FileSystem::moveItem(source, target, error)) {
            if (moves.back().kind == Move::Kind::Moved)
                moves.pop_back();
            return false;
        }
    }
    return true;
}

void KPStagedRestore::undoMove(const std::vector<Move>& moves)
{
    for (auto move = moves.rbegin(); move != moves.rend(); ++move) {
        if (move->kind == Move::Kind::Swapped) {
            FileSystem::exchangeItems(move->source, move->target);
            continue;
        }
        // A set-aside whose new file never arrived has nothing at the target.
        if (FileSystem::fileExists(move->target) && !FileSystem::moveItem(move->target, move->source))
            FileSystem::removeItem(move->target);
        if (move->kind == Move::Kind::MovedOverEmptyFolder)
            FileSystem::createDirectory(move->target);
        else if (move->kind == Move::Kind::SetAside)
            FileSystem::moveItem(move->aside, move->target);
    }
}
