#pragma once

#include "runtime/String.h"
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace Orvex {

// Helpers of the folder-backed stores (contacts, calendars, media): what tells a changed file from
// an unchanged one, identifiers that double as file names, and folder listings.
namespace StoreFiles {

// What changes when a file is rewritten: modification time, size and inode (an atomic write
// replaces the inode).
struct Stamp {
    int64_t modificationNanoseconds { 0 };
    int64_t size { 0 };
    uint64_t inode { 0 };
    bool operator==(const Stamp&) const = default;
};

// The stamp of a regular file (symbolic links followed), or nothing.
std::optional<Stamp> stamp(const String& path);

// Whether an identifier can name its record's file as it stands: 1 to 200 characters of letters,
// digits and "_.-+@", not starting with a dot. Others are replaced by a fresh UUID.
bool isSafeIdentifier(const String&);

// The names of the visible regular files of the folder whose extension is the given one (compared
// without case, without the dot), sorted; empty when the folder is missing.
std::vector<String> filesWithExtension(const String& folder, const char* extension);

// A folder held open to list and read its files by name, without resolving the folder's path again
// for each file: what a store reading thousands of small files spends most of its time on.
struct FileEntry {
    String name;
    Stamp stamp;
};
class FolderReader final {
public:
    explicit FolderReader(const String& folder);
    FolderReader(const FolderReader&) = delete;
    FolderReader& operator=(const FolderReader&) = delete;
    ~FolderReader();

    bool isOpen() const { return m_folder >= 0; }
    // As filesWithExtension, each with its stamp (symbolic links followed).
    std::vector<FileEntry> filesWithExtension(const char* extension) const;
    // The bytes of the file; the size the listing saw spares a look at it.
    std::optional<std::string> read(const String& name, int64_t expectedSize) const;

    // For a first reading of every file: the names filesWithExtension would list, unsorted, before
    // anything is known of them (entries that name no file nor link are left out)...
    std::vector<std::string> namesWithExtension(const char* extension) const;
    // ...and the bytes of one with the stamp of what was read, or nothing when it is not a regular
    // file (symbolic links followed). Looking at the open file instead of its name saves a lookup of
    // the name per file.
    std::optional<std::string> readWithStamp(const std::string& name, Stamp&) const;

private:
    // Calls `visit` with the name and the directory's type of every visible entry of the folder whose
    // name has the extension.
    void forEachEntryWithExtension(const char* extension, const std::function<void(const char* name, unsigned char type)>& visit) const;

    int m_folder { -1 };
};

// The names of the visible subfolders of the folder, sorted.
std::vector<String> subfolders(const String& folder);

} // namespace StoreFiles
} // namespace Orvex
