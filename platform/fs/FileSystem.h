#pragma once

#include "runtime/Data.h"
#include "runtime/Date.h"
#include "runtime/String.h"
#include <optional>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

namespace Orvex {

// File operations of the platform's file manager. Nothing throws: each operation answers whether it
// worked (or nothing) and, when asked, the reason in `error`.
namespace FileSystem {

// Writes the bytes to a temporary file in the same folder, flushes it to disk and renames it over the
// path, so readers see the old content or the new, never a part. An existing file keeps its mode.
bool writeAtomically(const String& path, std::span<const uint8_t> bytes, String* error = nullptr);
bool writeAtomically(const String& path, std::string_view bytes, String* error = nullptr);
// The same, the file getting the given permission bits whatever it had (0600 for what only the user
// may read).
bool writeAtomically(const String& path, std::string_view bytes, unsigned mode, String* error = nullptr);

// Writes the bytes as a new file of the folder under the first free name of `nameFor(0)`, `nameFor(1)`,
// and so on (at most 10,000 tries): taking the name and making the file is one step, so a name that
// another process takes meanwhile is passed over, never written over, and a link standing at a name
// counts as taken. Answers the name used, or null with the reason. The bytes reach the disk before the
// name is taken; the name itself once the folder is flushed, at once or, for a caller that writes several
// files into the folder, by its one `syncFolder` after them.
enum class FolderSync : bool { AfterWrite, ByCaller };
// The file is made in the folder under a name of the shape ".new-file.XXXXXX" first, which readers of a
// folder that others write into pass over: until it is renamed, its bytes are not all there.
String writeUnderFreeName(const String& folder, const std::function<String(int32_t attempt)>& nameFor,
    std::span<const uint8_t> bytes, String* error = nullptr, FolderSync = FolderSync::AfterWrite);
bool isTemporaryName(const String& name);
// Flushes the folder's entries to disk, so that the names made or moved in it survive a crash.
bool syncFolder(const String& folder, String* error = nullptr);

// Several new files of one folder, each written as `writeUnderFreeName` writes one, waiting less for the
// disk: every file's bytes go to a temporary file of the folder; the data of them all, and the entries of
// `foldersToFlush` (such as the parents of folders just made on the way to it), are flushed at once, which
// a journaling file system serves with one commit where flushes one after the other wait for one each;
// then each file takes the first free name its `nameFor` gives, in order, and the folder is flushed once.
// A file that cannot be written leaves the others to be written.
struct NewFile {
    std::span<const uint8_t> bytes;
    std::function<String(int32_t attempt)> nameFor;
};
struct NewFilesWritten {
    // Per file, in order: the name it took, or null.
    std::vector<String> names;
    // Per file: why it took no name; null for those written.
    std::vector<String> errors;
    // Why the folder, or one of `foldersToFlush`, could not be flushed; null when all were.
    String flushError;
};
NewFilesWritten writeUnderFreeNames(const String& folder, std::span<const NewFile>, std::span<const String> foldersToFlush = {});

// Writes the bytes over the file in place, without flushing them to disk: for scratch files in a folder
// that is thrown away after use, where a crash costs nothing and a flush per file costs much.
bool writeScratchFile(const String& path, std::span<const uint8_t> bytes, String* error = nullptr);

// Writes every byte to the open descriptor, going on after interrupted writes; errno tells a failure.
bool writeAll(int fd, std::span<const uint8_t> bytes);

// The whole content of a file, or null.
RefPtr<Data> readFile(const String& path, String* error = nullptr);

// Appends to the file, making it when missing.
bool appendToFile(const String& path, std::span<const uint8_t> bytes, String* error = nullptr);
bool appendToFile(const String& path, std::string_view bytes, String* error = nullptr);

// Makes the folder with all missing parents; a folder already there is fine.
bool createDirectory(const String& path, String* error = nullptr);

// Every entry below the folder (files and folders, not following symbolic links), as paths relative
// to it; a folder comes before its contents and names are in order within a folder.
std::optional<std::vector<String>> subpathsOfDirectory(const String& path, String* error = nullptr);

// What an entry of a folder is; a link is not followed.
enum class EntryKind : uint8_t { File, Folder, Link, Other };
struct DirectoryEntry {
    String name;
    EntryKind kind { EntryKind::Other };
};
// The folder's own entries (not "." and ".."), unsorted, with their kinds as the listing gives them:
// no call per entry where the file system tells kinds.
std::optional<std::vector<DirectoryEntry>> contentsOfDirectory(const String& path, String* error = nullptr);

// Removes a file, or a folder with everything in it. Symbolic links are removed, not followed.
bool removeItem(const String& path, String* error = nullptr);
// The same on a background thread, in the order asked, for scratch folders nobody waits for; failures
// are logged. The process waits at exit for the removals asked for.
void removeItemInBackground(const String& path);
// Returns once every removal asked for so far is done.
void finishBackgroundRemovals();

bool fileExists(const String& path);
bool isDirectory(const String& path);
// The first component of the path below the base folder (the base itself not counted) that is a
// symbolic link, as a path; null when none is, or when the path does not lie below the base. The
// search ends at the first component that does not exist.
String firstLinkBelow(const String& base, const String& path);
// The bytes an unprivileged process may still write on the file system that holds the path.
std::optional<uint64_t> availableSpace(const String& path);

std::optional<Date> modificationDate(const String& path, String* error = nullptr);
bool setModificationDate(const String& path, Date, String* error = nullptr);

// Copies a file or a whole folder. Fails when something already exists at the destination.
bool copyItem(const String& from, const String& to, String* error = nullptr);
// Moves a file or folder, across file systems too. Fails when something already exists at the destination.
bool moveItem(const String& from, const String& to, String* error = nullptr);
// Swaps what two paths name, in one step. Fails when either is missing, they lie on different file
// systems, or the file system cannot swap.
bool exchangeItems(const String& first, const String& second, String* error = nullptr);
// Removes a folder only when it is empty.
bool removeEmptyDirectory(const String& path);

} // namespace FileSystem
} // namespace Orvex
