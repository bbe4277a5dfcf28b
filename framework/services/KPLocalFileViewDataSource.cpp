/*
 * Lists, describes, deletes and renames files below a root path for a file browser. A listing
 * reads the folder once, collects a sort key per entry, looks up by stat what the directory entry
 * does not tell, and then sorts paths by those keys. Single-file questions each make a fresh stat.
 * Deleting and renaming first pass through isInsideRoot, which compares resolved paths; without a
 * root path both are refused.
 */
#include "services/KPLocalFileViewDataSource.h"

#include "fs/FileSystem.h"
#include "fs/PathText.h"
#include "fs/Paths.h"
#include "image/Image.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Log.h"
#include "services/KPFileViewController.h"
#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>
#include <thread>

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPLocalFileViewDataSource)

namespace {

std::filesystem::path localFilePath(const String& path)
{
    return std::filesystem::path(path.utf8());
}

// The defaults are the answer for a file that cannot be read: not a folder, size 0. Only fileDate
// looks at exists, to tell a missing file from a dated one.
struct FileStat {
    bool exists { false };
    bool isFolder { false };
    int64_t size { 0 };
    Date modified;
};

// The nanoseconds are kept as a fraction (500000000 adds 0.5), so files changed within the same
// second still sort by time.
Date modificationDate(const struct stat& info)
{
    return Date::fromUnixTime(
        static_cast<double>(info.st_mtim.tv_sec) + static_cast<double>(info.st_mtim.tv_nsec) / 1e9);
}

// stat follows links, so a link to a folder counts as a folder and a broken link as missing.
FileStat statLocalFile(const String& path)
{
    struct stat info;
    if (::stat(path.utf8().c_str(), &info) != 0)
        return {};
    FileStat result;
    result.exists = true;
    result.isFolder = S_ISDIR(info.st_mode);
    result.size = static_cast<int64_t>(info.st_size);
    result.modified = modificationDate(info);
    return result;
}

// A base name a person typed: one path component that names something other than its folder.
bool isUsableFileName(const String& name)
{
    return !name.isEmpty() && name != "." && name != ".." && !name.contains("/") && name.find(u'\0') < 0;
}

} // namespace

KPLocalFileViewDataSource::KPLocalFileViewDataSource(String rootPath) : m_rootPath(std::move(rootPath)) { }

RefPtr<KPLocalFileViewDataSource> KPLocalFileViewDataSource::sourceWithRootPath(const String& rootPath)
{
    return make<KPLocalFileViewDataSource>(rootPath);
}

namespace {

// What the comparison needs, gathered beforehand so that sorting makes no file system calls; index
// is the entry's place in the unsorted list.
struct FileSortKey {
    String name;
    double date { 0 };
    bool isFolder { false };
    size_t index { 0 };
};

// Sorts the small keys and then moves each path to its place. Every index must occur exactly once,
// because a path is moved out of files when its key is reached.
std::vector<String> sortedByKeys(std::vector<String> files, std::vector<FileSortKey> keys, bool sortByDate)
{
    std::stable_sort(keys.begin(), keys.end(), [sortByDate](const FileSortKey& a, const FileSortKey& b) {
        if (sortByDate) {
            if (a.date != b.date)
                return a.date > b.date;
        } else if (a.isFolder != b.isFolder) {
            return a.isFolder;
        }
        return a.name.view() < b.name.view();
    });
    std::vector<String> sorted;
    sorted.reserve(files.size());
    for (const FileSortKey& key : keys)
        sorted.push_back(std::move(files[key.index]));
    return sorted;
}

} // namespace

std::vector<String> KPLocalFileViewDataSource::sortedFiles(
    std::vector<String> files, KPFileViewDataSource& source, bool sortByDate)
{
    std::vector<FileSortKey> keys;
    keys.reserve(files.size());
    for (size_t i = 0; i < files.size(); ++i) {
        FileSortKey key { PathText::lastPathComponent(files[i]), 0, false, i };
        if (sortByDate) {
            std::optional<Date> date = source.fileDate(files[i]);
            // A file without a date gets 0, the reference date, and is sorted among the dated ones
            // there.
            key.date = date ? date->timeIntervalSinceReferenceDate() : 0;
        } else {
            key.isFolder = source.isFolder(files[i]);
        }
        keys.push_back(std::move(key));
    }
    return sortedByKeys(std::move(files), std::move(keys), sortByDate);
}

bool KPLocalFileViewDataSource::isFolder(const String& file)
{
    return statLocalFile(file).isFolder;
}

int64_t KPLocalFileViewDataSource::fileSize(const String& file)
{
    return statLocalFile(file).size;
}

std::optional<Date> KPLocalFileViewDataSource::fileDate(const String& file)
{
    FileStat info = statLocalFile(file);
    if (!info.exists)
        return std::nullopt;
    return info.modified;
}

namespace {

// Fills in the type and date of every key from one stat relative to the open folder. A stat is one
// system call, which costs a few microseconds on a virtual machine, nearly all of a dated listing's time:
// large folders spread them over a few threads.
void statEntries(int folder, const std::string& names, const std::vector<size_t>& nameStarts,
    const std::vector<size_t>& toStat, std::vector<FileSortKey>& keys)
{
    // Each index stands once in toStat, so threads write to different keys and need no lock. A
    // failed stat leaves the key as it was: a broken link stays a non-folder with date 0.
    auto statRange = [&](size_t begin, size_t end) {
        for (size_t at = begin; at < end; ++at) {
            size_t index = toStat[at];
            struct stat info;
            if (::fstatat(folder, names.data() + nameStarts[index], &info, 0) == 0) {
                keys[index].isFolder = S_ISDIR(info.st_mode);
                keys[index].date = modificationDate(info).timeIntervalSinceReferenceDate();
            }
        }
    };
    constexpr size_t entriesPerThread = 1024;
    // One thread per started 1024 entries, at most 4 and no more than the hardware offers;
    // hardware_concurrency may return 0, hence the max. 3000 entries give (3000 + 1023) / 1024 = 3
    // threads, and an empty list gives 0, handled by the plain call below.
    size_t threadCount = std::min<size_t>({ 4, std::max(1u, std::thread::hardware_concurrency()),
        (toStat.size() + entriesPerThread - 1) / entriesPerThread });
    if (threadCount <= 1) {
        statRange(0, toStat.size());
        return;
    }
    // Rounded up so the chunks cover everything: 3000 entries on 3 threads make chunks of 1000,
    // the first for this thread and two for helpers.
    size_t chunk = (toStat.size() + threadCount - 1) / threadCount;
    std::vector<std::jthread> helpers;
    size_t handedOut = chunk;
    try {
        for (; handedOut < toStat.size(); handedOut += chunk)
            helpers.emplace_back(statRange, handedOut, std::min(toStat.size(), handedOut + chunk));
    } catch (const std::system_error&) {
        // No thread to be had: this one does the rest.
    }
    statRange(0, chunk);
    // handedOut marks the first entry no helper took. When all helpers started, it is at or past
    // the end and this does nothing. The helpers join as the vector is destroyed, so all keys are
    // complete on return.
    statRange(handedOut, toStat.size());
}

} // namespace

std::vector<String> KPLocalFileViewDataSource::list(const String& folder, bool& async)
{
    async = false;
    // A null folder means the root. A folder that cannot be opened gives an empty list, the same
    // as an empty one.
    String path = folder.isNull() ? m_rootPath : folder;
    std::vector<String> files;
    std::vector<FileSortKey> keys;
    DIR* directory = ::opendir(path.utf8().c_str());
    if (!directory)
        return files;
    // The sort keys come from the listing itself (the entry's type; a stat relative to the folder for
    // dates and links), which is what the shared rule would ask of this source file by file. Names wait
    // for their stat in one buffer.
    std::string names;
    // Offsets rather than pointers, because names may move in memory as it grows. The terminating
    // zero is stored too, so each offset is the start of a C string.
    std::vector<size_t> nameStarts;
    std::vector<size_t> toStat;
    while (const struct dirent* entry = ::readdir(directory)) {
        if (!std::strcmp(entry->d_name, ".") || !std::strcmp(entry->d_name, ".."))
            continue;
        keys.push_back({ {}, 0, entry->d_type == DT_DIR, keys.size() });
        nameStarts.push_back(names.size());
        names.append(entry->d_name, std::strlen(entry->d_name) + 1);
        // A link's own type says nothing about its target, and some file systems report no type;
        // both need a stat even when sorting by name.
        if (m_sortByDate || entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN)
            toStat.push_back(keys.size() - 1);
    }
    // Must run before closedir, since the stats are relative to the open folder's descriptor, and
    // before sorting, while each key still stands at its own index.
    statEntries(::dirfd(directory), names, nameStarts, toStat, keys);
    ::closedir(directory);
    files.reserve(keys.size());
    for (auto& key : keys) {
        key.name = String::fromUTF8(names.data() + nameStarts[key.index]);
        files.push_back(Paths::join(path, key.name));
    }
    return sortedByKeys(std::move(files), std::move(keys), m_sortByDate);
}

RefPtr<Image> KPLocalFileViewDataSource::thumbnail(const String& file)
{
    return KPFileViewController::thumbnail(file);
}

bool KPLocalFileViewDataSource::isInsideRoot(const String& path) const
{
    String name = PathText::lastPathComponent(path);
    if (m_rootPath.isEmpty() || !isUsableFileName(name))
        return false;
    std::error_code error;
    // The item itself is not followed: deleting or moving a link touches the link only.
    std::filesystem::path root = std::filesystem::canonical(localFilePath(m_rootPath), error);
    if (error)
        return false;
    std::filesystem::path folder = std::filesystem::canonical(localFilePath(path).parent_path(), error);
    if (error)
        return false;
    // Compares whole path components, so with root "/a/b" the folder "/a/b/c" matches but "/a/bc"
    // does not. The folder may equal the root, which is the case for items directly in it.
    auto [rootEnd, folderAt] = std::mismatch(root.begin(), root.end(), folder.begin(), folder.end());
    return rootEnd == root.end();
}

void KPLocalFileViewDataSource::deleteFile(const String& file)
{
    if (!isInsideRoot(file)) {
        Log::write("Refused to delete %@: it is not inside %@", { Value(file), Value(m_rootPath) });
        return;
    }
    FileSystem::removeItem(file);
}

String KPLocalFileViewDataSource::renameFile(const String& file, const String& newName)
{
    if (!isInsideRoot(file) || !isUsableFileName(newName)) {
        Log::write("Refused to rename %@ to %@", { Value(file), Value(newName) });
        return {};
    }
    String folder = PathText::deletingLastPathComponent(file);
    // The old extension is always appended: "a.txt" renamed to "b" gives "b.txt". As newName is a
    // single component, the result stays in the checked folder.
    String newPath = Paths::join(folder, PathText::appendingPathExtension(newName, PathText::pathExtension(file)));
    String error;
    if (!FileSystem::moveItem(file, newPath, &error)) {
        Log::write("Unable to rename %@: %@", { Value(file), Value(error) });
        return {};
    }
    return newPath;
}
