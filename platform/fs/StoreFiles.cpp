/*
 * Lists the files of a folder by extension, reads them, and stamps them so that a store can tell
 * which ones were rewritten. The free functions resolve the folder's path on each call;
 * FolderReader opens it once and reaches the files relative to that descriptor. A reader can list
 * with stamps and then read with the listed size, or list bare names and get bytes and stamp
 * together from readWithStamp. Failures come back as empty results, so a missing folder looks like
 * an empty one.
 */
#include "fs/StoreFiles.h"

#include "fs/FolderEntries.h"
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <sys/stat.h>

namespace Orvex::StoreFiles {

namespace {

Stamp stampOf(const struct stat& info)
{
    // Seconds and nanoseconds are folded into one number: 2 s and 5 ns give 2000000005. The cast
    // comes first so that the multiplication is done in 64 bits.
    return Stamp { static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec,
        static_cast<int64_t>(info.st_size), static_cast<uint64_t>(info.st_ino) };
}

} // namespace

std::optional<Stamp> stamp(const String& path)
{
    struct stat info;
    if (::stat(path.utf8().c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    return stampOf(info);
}

bool isSafeIdentifier(const String& identifier)
{
    // Refusing a leading dot rules out "." and "..", and keeps the record's file visible to the
    // listings below, which skip dot names.
    if (identifier.isEmpty() || identifier.length() > 200 || identifier[0] == u'.')
        return false;
    for (char16_t c : identifier.view()) {
        // "/" is not among these characters, so the identifier stays a single path component.
        bool allowed = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_'
            || c == u'.' || c == u'-' || c == u'+' || c == u'@';
        if (!allowed)
            return false;
    }
    return true;
}

namespace {

// Calls the visitor with each visible entry of the folder and its stat (symbolic links followed).
template<typename Visit> void visit(const String& folder, Visit visitor)
{
    int directory = ::open(folder.utf8().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory < 0)
        return;
    forEachFolderEntry(directory, [&](std::string_view name, unsigned char) {
        if (name.empty() || name[0] == '.')
            return;
        // The listing ends each name with a zero byte.
        struct stat info;
        // An entry removed since it was listed, or a link whose target is gone, fails here and is
        // left out.
        if (::fstatat(directory, name.data(), &info, 0) == 0)
            visitor(name, info);
    });
    ::close(directory);
}

template<typename Accept> std::vector<String> list(const String& folder, Accept accept)
{
    std::vector<String> names;
    visit(folder, [&](std::string_view name, const struct stat& info) {
        std::string owned(name);
        if (accept(owned, info))
            names.emplace_back(String(owned));
    });
    // The directory gives its entries in no particular order; sorting makes the result repeatable.
    std::sort(names.begin(), names.end());
    return names;
}

bool hasExtension(std::string_view name, const std::string& suffix)
{
    // A name that is nothing but the suffix has no stem and is refused. The check also guards the
    // comparison below, which reads as many characters of the name as the suffix has.
    if (name.size() <= suffix.size())
        return false;
    // Extensions are ASCII: letters compare without case, every other byte as it is.
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return std::equal(suffix.rbegin(), suffix.rend(), name.rbegin(), [&](char a, char b) { return lower(a) == lower(b); });
}

} // namespace

std::vector<String> filesWithExtension(const String& folder, const char* extension)
{
    std::string suffix = std::string(".") + extension;
    return list(folder, [&](const std::string& name, const struct stat& info) {
        return S_ISREG(info.st_mode) && hasExtension(name, suffix);
    });
}

// When the folder can't be opened the descriptor stays negative; the listings then come back empty
// and the reads give nothing.
FolderReader::FolderReader(const String& folder)
    : m_folder(::open(folder.utf8().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
{
}

FolderReader::~FolderReader()
{
    if (m_folder >= 0)
        ::close(m_folder);
}

void FolderReader::forEachEntryWithExtension(const char* extension, const std::function<void(const char* name, unsigned char type)>& visit) const
{
    if (m_folder < 0)
        return;
    std::string suffix = std::string(".") + extension;
    forEachFolderEntry(m_folder, [&](std::string_view name, unsigned char type) {
        // The listing ends each name with a zero byte, so the visitor takes it as it is.
        if (!name.empty() && name[0] != '.' && hasExtension(name, suffix))
            visit(name.data(), type);
    });
}

std::vector<FileEntry> FolderReader::filesWithExtension(const char* extension) const
{
    std::vector<FileEntry> entries;
    forEachEntryWithExtension(extension, [&](const char* name, unsigned char) {
        struct stat info;
        // The type from the listing is not enough here: the stat is needed for the stamp anyway,
        // and it follows links to what they point at.
        if (::fstatat(m_folder, name, &info, 0) == 0 && S_ISREG(info.st_mode))
            entries.push_back({ String(std::string_view(name)), stampOf(info) });
    });
    std::sort(entries.begin(), entries.end(), [](const FileEntry& a, const FileEntry& b) { return a.name < b.name; });
    return entries;
}

namespace {

// The bytes of the open file from its start, expecting about `expectedSize` of them; closes it.
std::optional<std::string> readAndClose(int file, int64_t expectedSize)
{
    std::string bytes;
    // One byte more than expected: a short read then tells the end without another call.
    bytes.resize(static_cast<size_t>(std::max<int64_t>(expectedSize, 0)) + 1);
    // With 10 bytes expected the buffer holds 11, and a read of 10 ends the loop at once. If the
    // file has grown to 30, the buffer goes from 11 to 22 to 44 and the third read ends it. The
    // extra byte also means the doubling never starts from zero.
    size_t filled = 0;
    for (;;) {
        if (filled == bytes.size())
            bytes.resize(bytes.size() * 2);
        ssize_t count = ::read(file, bytes.data() + filled, bytes.size() - filled);
        // A signal interrupted the read before any byte came; nothing was lost, so it is tried
        // again.
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0) {
            ::close(file);
            return std::nullopt;
        }
        filled += static_cast<size_t>(count);
        if (count == 0 || filled < bytes.size())
            break;
    }
    ::close(file);
    bytes.resize(filled);
    return bytes;
}

} // namespace

std::optional<std::string> FolderReader::read(const String& name, int64_t expectedSize) const
{
    if (m_folder < 0)
        return std::nullopt;
    int file = ::openat(m_folder, name.utf8().c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0)
        return std::nullopt;
    return readAndClose(file, expectedSize);
}

std::vector<std::string> FolderReader::namesWithExtension(const char* extension) const
{
    std::vector<std::string> names;
    forEachEntryWithExtension(extension, [&](const char* name, unsigned char type) {
        // A link may lead to a regular file, and some file systems report no type at all, so both
        // are kept; readWithStamp settles the question on the opened file.
        if (type == DT_REG || type == DT_LNK || type == DT_UNKNOWN)
            names.emplace_back(name);
    });
    return names;
}

std::optional<std::string> FolderReader::readWithStamp(const std::string& name, Stamp& stamp) const
{
    if (m_folder < 0)
        return std::nullopt;
    // Not waiting on a pipe or a device that has the name: those are no files to read.
    int file = ::openat(m_folder, name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (file < 0)
        return std::nullopt;
    struct stat info;
    // Asking the descriptor ties the stamp and the bytes to the same file, even if the name is
    // replaced in the meantime.
    if (::fstat(file, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(file);
        return std::nullopt;
    }
    // Taken before the bytes are read: if the file is rewritten during the read, the kept stamp is
    // the older one, and a later comparison can see the difference.
    stamp = stampOf(info);
    return readAndClose(file, stamp.size);
}

std::vector<String> subfolders(const String& folder)
{
    return list(folder, [](const std::string&, const struct stat& info) { return S_ISDIR(info.st_mode); });
}

} // namespace Orvex::StoreFiles
