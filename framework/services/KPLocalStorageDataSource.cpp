/*
 * Keeps named files in one storage folder, addressed by relative names or by links with the custom
 * protocol. Names become paths through pathForName, which returns null for unusable ones; the
 * methods then answer with an empty result or do nothing. Adding never takes an occupied name but
 * numbers the new file, so callers must keep the name that is returned. Renaming is built from
 * reading, adding and deleting.
 */
#include "services/KPLocalStorageDataSource.h"

#include "fs/FileSystem.h"
#include "fs/PathText.h"
#include "fs/Paths.h"
#include "net/URL.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Data.h"
#include "runtime/Format.h"
#include "runtime/Log.h"
#include "services/KPUtils.h"
#include "utilities/NSStringExtended.h"
#include <filesystem>

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPLocalStorageDataSource)

namespace {

std::filesystem::path nativePath(const String& path)
{
    return std::filesystem::path(path.utf8());
}

} // namespace

// One instance for the process, so adds made through it share the same lock.
RefPtr<KPLocalStorageDataSource> KPLocalStorageDataSource::localStorageDataSource()
{
    static const RefPtr<KPLocalStorageDataSource> store = make<KPLocalStorageDataSource>();
    return store;
}

String KPLocalStorageDataSource::localStorageFolder()
{
    return KPUtils::containerFolder(groupName, folderName);
}

bool KPLocalStorageDataSource::isLocalStorageFileURL(const URL* url)
{
    return url && url->scheme().equalsIgnoringCase(CUSTOM_PROTOCOL);
}

// Text that already has the protocol is returned untouched, which keeps it from being encoded
// twice.
String KPLocalStorageDataSource::addProtocolAndEncode(const String& text)
{
    if (text.startsWith(CUSTOM_PROTOCOL_WITH_DELIMITER))
        return text;
    return String(CUSTOM_PROTOCOL_WITH_DELIMITER) + NSStringExtended::urlEncode(text);
}

// Only the prefix goes; percent escapes in the rest are not decoded.
String KPLocalStorageDataSource::stripProtocol(const String& text)
{
    if (text.startsWith(CUSTOM_PROTOCOL_WITH_DELIMITER))
        return text.substring(String(CUSTOM_PROTOCOL_WITH_DELIMITER).length());
    return text;
}

bool KPLocalStorageDataSource::isFolder(const String& name)
{
    return name.endsWith("/");
}

// Empty components are skipped, so "/a//b" becomes "a/b" in the storage folder, while a "." or
// ".." anywhere rejects the whole name.
String KPLocalStorageDataSource::pathForName(const String& name)
{
    if (name.isNull() || name.find(char16_t(0)) >= 0)
        return {};
    // Links put a "/" before the name, so leading slashes stay inside the folder.
    String path;
    for (const String& component : stripProtocol(name).split("/")) {
        if (component.isEmpty())
            continue;
        if (component == "." || component == "..")
            return {};
        path = path.isNull() ? component : Paths::join(path, component);
    }
    // A name of nothing but slashes is refused; otherwise it would stand for the storage folder
    // itself and deleteFile would remove that.
    if (path.isNull())
        return {};
    String folder = localStorageFolder();
    return folder.isNull() ? String() : Paths::join(folder, path);
}

int64_t KPLocalStorageDataSource::fileSize(const String& name) const
{
    String path = pathForName(name);
    if (path.isNull())
        return 0;
    std::error_code error;
    auto size = std::filesystem::file_size(nativePath(path), error);
    return error ? 0 : static_cast<int64_t>(size);
}

std::optional<Date> KPLocalStorageDataSource::fileDate(const String& name) const
{
    String path = pathForName(name);
    if (path.isNull())
        return std::nullopt;
    return FileSystem::modificationDate(path);
}

RefPtr<Data> KPLocalStorageDataSource::fileData(const String& name) const
{
    String path = pathForName(name);
    // Folders give null, and renameFile therefore leaves them alone.
    if (path.isNull() || FileSystem::isDirectory(path))
        return nullptr;
    return FileSystem::readFile(path);
}

std::vector<String> KPLocalStorageDataSource::listFiles() const
{
    String folder = localStorageFolder();
    std::vector<String> names = KPUtils::folderEntryNames(folder).value_or(std::vector<String> {});
    for (String& name : names) {
        // The added slash is the mark that isFolder looks for, as it judges by the name without
        // touching the disk.
        if (FileSystem::isDirectory(Paths::join(folder, name)))
            name = name + "/";
    }
    return names;
}

size_t KPLocalStorageDataSource::count() const
{
    return listFiles().size();
}

void KPLocalStorageDataSource::deleteFile(const String& name)
{
    String path = pathForName(name);
    if (!path.isNull())
        FileSystem::removeItem(path);
}

String KPLocalStorageDataSource::addFile(const String& name, const Data& data)
{
    return addFile(name, data, Date::now());
}

String KPLocalStorageDataSource::addFile(const String& name, const Data& data, Date date)
{
    String relative = stripProtocol(name);
    if (pathForName(relative).isNull()) {
        Log::write("Local storage: refused the file name '%@'", { name });
        return {};
    }
    String folderPart = PathText::deletingLastPathComponent(relative);
    String fileName = PathText::lastPathComponent(relative);
    String baseName = PathText::deletingPathExtension(fileName);
    String extension = PathText::pathExtension(fileName);
    // The folder part keeps its own spelling ("/photo.jpg" gives "/photo-1.jpg").
    if (!folderPart.isEmpty() || relative.startsWith("/"))
        folderPart = folderPart.endsWith("/") ? folderPart : folderPart + "/";

    // Held until the return, so adds through this object run one after another from the link check
    // to the setting of the date.
    std::lock_guard lock(m_addLock);
    String folder = PathText::deletingLastPathComponent(pathForName(relative));
    // Nothing is written through a link that stands in the storage folder: it could lead anywhere.
    String storageFolder = localStorageFolder();
    auto refuseLink = [&] {
        String link = FileSystem::firstLinkBelow(storageFolder, folder);
        if (link.isNull())
            return false;
        Log::write("Local storage: refused to store '%@' through the link %@", { relative, link });
        return true;
    };
    String error;
    // The order matters: the first check keeps createDirectory from making folders through a link,
    // and the second catches a link that appeared meanwhile. A refused link leaves error null, so
    // it is logged once.
    if (refuseLink() || !FileSystem::createDirectory(folder, &error) || refuseLink()) {
        if (!error.isNull())
            Log::write("Local storage: unable to store '%@': %@", { relative, error });
        return {};
    }
    // Other processes add files too: the free name is taken as the file is made. A name of the shape of a
    // file still being written would not be listed: it is numbered.
    bool listable = !FileSystem::isTemporaryName(fileName);
    // For "photo.jpg" attempt 0 gives the name itself and attempt 1 "photo-1.jpg". For an
    // unlistable name the attempt is raised by one, so even the first try is numbered.
    String stored = FileSystem::writeUnderFreeName(folder, [&](int32_t attempt) {
        if (!listable)
            ++attempt;
        return attempt == 0 ? fileName : PathText::appendingPathExtension(format("%@-%d", { baseName, attempt }), extension);
    }, data.span(), &error);
    if (stored.isNull()) {
        Log::write("Local storage: unable to store '%@': %@", { relative, error });
        return {};
    }
    String candidate = folderPart + stored;
    // Set after writing, since writing stamps the file with the current time; renameFile relies on
    // this to carry over the old date.
    FileSystem::setModificationDate(pathForName(candidate), date);
    return candidate;
}

String KPLocalStorageDataSource::renameFile(const String& name, const String& newName)
{
    RefPtr<Data> data = fileData(name);
    if (!data)
        return {};
    Date date = fileDate(name).value_or(Date::now());
    String relative = stripProtocol(name);
    String folderPart = PathText::deletingLastPathComponent(relative);
    String extension = PathText::pathExtension(relative);
    String target = PathText::appendingPathExtension(newName, extension);
    if (!folderPart.isEmpty() || relative.startsWith("/"))
        target = (folderPart.endsWith("/") ? folderPart : folderPart + "/") + target;
    // Without this check the file would find its own name taken: "photo.jpg" renamed to "photo"
    // would be stored as "photo-1.jpg". Comparing paths also treats "/photo.jpg" and "photo.jpg"
    // as equal.
    if (pathForName(target) == pathForName(relative))
        return relative;
    // The copy is stored first and the old file deleted only on success, so a failed rename leaves
    // the original in place. The new name may carry a number.
    String stored = addFile(target, *data, date);
    if (!stored.isNull())
        deleteFile(relative);
    return stored;
}
