#include "services/KPLocalFileViewDataSource.h"

#include "fs/FileSystem.h"
#include "fs/PathText.h"
#include "fs/Paths.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Log.h"
#include "services/KPFileViewController.h"
#include <algorithm>
#include <filesystem>
#include <sys/stat.h>

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPLocalFileViewDataSource)

namespace {

std::filesystem::path localFilePath(const String& path)
{
    return std::filesystem::path(path.utf8());
}

struct FileStat {
    bool exists { false };
    bool isFolder { false };
    int64_t size { 0 };
    Date modified;
};

FileStat statLocalFile(const String& path)
{
    struct stat info;
    if (::stat(path.utf8().c_str(), &info) != 0)
        return {};
    FileStat result;
    result.exists = true;
    result.isFolder = S_ISDIR(info.st_mode);
    result.size = static_cast<int64_t>(info.st_size);
    result.modified = Date::fromUnixTime(
        static_cast<double>(info.st_mtim.tv_sec) + static_cast<double>(info.st_mtim.tv_nsec) / 1e9);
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

std::vector<String> KPLocalFileViewDataSource::sortedFiles(
    std::vector<String> files, KPFileViewDataSource& source, bool sortByDate)
{
    struct Key {
        String name;
        double date { 0 };
        bool isFolder { false };
        size_t index { 0 };
    };
    std::vector<Key> keys;
    keys.reserve(files.size());
    for (size_t i = 0; i < files.size(); ++i) {
        Key key { PathText::lastPathComponent(files[i]), 0, false, i };
        if (sortByDate) {
            std::optional<Date> date = source.fileDate(files[i]);
            key.date = date ? date->timeIntervalSinceReferenceDate() : 0;
        } else {
            key.isFolder = source.isFolder(files[i]);
        }
        keys.push_back(std::move(key));
    }
    std::stable_sort(keys.begin(), keys.end(), [sortByDate](const Key& a, const Key& b) {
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
    for (const Key& key : keys)
        sorted.push_back(std::move(files[key.index]));
    return sorted;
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

std::vector<String> KPLocalFileViewDataSource::list(const String& folder, bool& async)
{
    async = false;
    String path = folder.isNull() ? m_rootPath : folder;
    std::vector<String> files;
    std::error_code error;
    for (std::filesystem::directory_iterator entries(localFilePath(path), error), end; !error && entries != end;
        entries.increment(error))
        files.push_back(Paths::join(path, String::fromUTF8(entries->path().filename().string())));
    return sortedFiles(std::move(files), *this, m_sortByDate);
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
    String newPath = Paths::join(folder, PathText::appendingPathExtension(newName, PathText::pathExtension(file)));
    String error;
    if (!FileSystem::moveItem(file, newPath, &error)) {
        Log::write("Unable to rename %@: %@", { Value(file), Value(error) });
        return {};
    }
    return newPath;
}
