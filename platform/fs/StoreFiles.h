#pragma once

#include "runtime/String.h"
#include <cstdint>
#include <optional>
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

// As filesWithExtension, with each file's stamp, from the one look at each file the listing takes.
struct FileEntry {
    String name;
    Stamp stamp;
};
std::vector<FileEntry> filesWithExtensionAndStamps(const String& folder, const char* extension);

// The names of the visible subfolders of the folder, sorted.
std::vector<String> subfolders(const String& folder);

} // namespace StoreFiles
} // namespace Orvex
