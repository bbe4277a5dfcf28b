/*
 * Wraps POSIX calls and std::filesystem for reading, writing, listing, copying, moving and
 * removing files; failures come back as a plain result plus an optional message built by fail.
 * Atomic writes fill and flush a temporary file in the destination folder and then rename it, so a
 * reader meets the old content or the new, not a part. Files that need a free name go through
 * stageNewFile, a flush and takeFreeName, in that order, singly or as a batch. Scratch and append
 * writes work in place and flush nothing. Slow removals can be queued for one idle-priority
 * thread, which finishBackgroundRemovals waits for.
 */
#include "fs/FileSystem.h"

#include "fs/FolderEntries.h"
#include "loop/Thread.h"
#include "runtime/Format.h"
#include "runtime/Log.h"
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace Orvex::FileSystem {

namespace fs = std::filesystem;

namespace {

// Returns false in every case, so a caller can report and return in one statement. The code is
// passed in because cleanup such as unlink may have changed errno before this runs.
bool fail(String* error, const char* action, const String& path, int code)
{
    if (error)
        *error = format("Unable to %s \"%@\": %s", { String(action), path, String(std::strerror(code)) });
    return false;
}

bool fail(String* error, const char* action, const String& path, const std::error_code& code)
{
    // A code of 0 would be printed as success, so a failure that gives no reason is shown as an
    // I/O error.
    return fail(error, action, path, code.value() ? code.value() : EIO);
}

class FileDescriptor {
public:
    // Owns one descriptor, with -1 for none. It can be moved but not copied: two owners would
    // close the same number twice, and by the second time it might belong to another file.
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) : m_fd(fd) { }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    FileDescriptor(FileDescriptor&& other) : m_fd(std::exchange(other.m_fd, -1)) { }
    FileDescriptor& operator=(FileDescriptor&& other)
    {
        // Without this test, moving an object onto itself would close the descriptor and keep its
        // number.
        if (this != &other) {
            if (m_fd >= 0)
                ::close(m_fd);
            m_fd = std::exchange(other.m_fd, -1);
        }
        return *this;
    }
    ~FileDescriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    int get() const { return m_fd; }
    explicit operator bool() const { return m_fd >= 0; }
    // Closes now so that a failure of the last write-back is seen.
    bool close() { return ::close(std::exchange(m_fd, -1)) == 0; }

private:
    int m_fd { -1 };
};

// The process's umask, read without changing it (umask() would race with other threads), from its
// "Umask:" line, one of the first of the status.
mode_t currentUmask()
{
    char text[4096];
    size_t length = 0;
    if (FileDescriptor fd(::open("/proc/self/status", O_RDONLY | O_CLOEXEC)); fd) {
        ssize_t count = 0;
        // A read may return less than asked for, so this goes on until the end of the file, an
        // error or a full buffer.
        while (length < sizeof text && (count = ::read(fd.get(), text + length, sizeof text - length)) != 0) {
            if (count < 0 && errno == EINTR)
                continue;
            if (count < 0)
                break;
            length += static_cast<size_t>(count);
        }
    }
    std::string_view status(text, length);
    for (size_t start = 0; start < status.size();) {
        // A last line without a newline gives npos, which min turns into the end of the text; the
        // step past it then ends the loop.
        size_t end = std::min(status.find('\n', start), status.size());
        std::string_view line = status.substr(start, end - start);
        // The part after the label starts with white space, which strtoul skips before reading
        // octal digits: "0022" becomes 022.
        if (line.starts_with("Umask:"))
            return static_cast<mode_t>(std::strtoul(std::string(line.substr(6)).c_str(), nullptr, 8));
        start = end + 1;
    }
    // Used when the status cannot be read or has no such line; new files then get 0666 without
    // 022, which is 0644.
    return 022;
}

std::span<const uint8_t> bytesOf(std::string_view text)
{
    return { reinterpret_cast<const uint8_t*>(text.data()), text.size() };
}

timespec toTimespec(Date date)
{
    double unix = date.timeIntervalSince1970();
    // Rounding down keeps the nanoseconds from going negative for dates before 1970: -0.25 becomes
    // -1 second and 750000000 nanoseconds.
    double seconds = std::floor(unix);
    timespec time {};
    time.tv_sec = static_cast<time_t>(seconds);
    // A fraction just below 1 can round up to 1000000000, which is outside the range utimensat
    // accepts, so it is held at 999999999.
    time.tv_nsec = std::clamp(static_cast<long>(std::llround((unix - seconds) * 1e9)), 0L, 999999999L);
    return time;
}

bool copyModificationTime(const std::string& from, const std::string& to)
{
    struct stat info { };
    if (::lstat(from.c_str(), &info) != 0)
        return false;
    // The access time is left as it is. lstat and the no-follow flag belong together: for a link,
    // both work on the link itself and not on its target.
    timespec times[2] = { { 0, UTIME_OMIT }, info.st_mtim };
    return ::utimensat(AT_FDCWD, to.c_str(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

bool copyRecursively(const fs::path& from, const fs::path& to, std::error_code& code)
{
    // Links are not followed, so a link is copied as a link and one that points back up the tree
    // cannot cause endless recursion.
    fs::file_status status = fs::symlink_status(from, code);
    if (code)
        return false;
    if (fs::is_symlink(status)) {
        fs::copy_symlink(from, to, code);
        return !code;
    }
    if (fs::is_directory(status)) {
        // Naming the source folder as the second argument gives the new folder its permissions.
        fs::create_directory(to, from, code);
        if (code)
            return false;
        for (fs::directory_iterator it(from, code), end; !code && it != end; it.increment(code)) {
            if (!copyRecursively(it->path(), to / it->path().filename(), code))
                return false;
        }
        // An error turns the iterator into the end iterator, so the loop stops as if it had
        // finished; only the code tells the two apart.
        if (code)
            return false;
    } else if (!fs::copy_file(from, to, fs::copy_options::none, code)) {
        return false;
    }
    // Has to come after the entries, because adding them changes the folder's own modification
    // time. A failure here does not fail the copy.
    copyModificationTime(from, to);
    return true;
}

// The entries of the folder at the path, as forEachFolderEntry hands them.
template<typename Body> int readFolder(const std::string& folder, const Body& body)
{
    // O_DIRECTORY makes the open fail for anything that is not a folder, so the caller gets an
    // errno instead of a listing.
    FileDescriptor directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!directory)
        return errno;
    return forEachFolderEntry(directory.get(), body);
}

// What the entry is, as the listing tells it or, where it does not, as the entry itself (links not followed).
EntryKind kindOf(unsigned char type, std::string_view name, const std::string& folder)
{
    switch (type) {
    case DT_REG:
        return EntryKind::File;
    case DT_DIR:
        return EntryKind::Folder;
    case DT_LNK:
        return EntryKind::Link;
    // Some file systems do not fill in the type, and then each entry costs an lstat. An entry that
    // has gone since the listing counts as Other.
    case DT_UNKNOWN: {
        struct stat info { };
        if (::lstat((folder + "/" + std::string(name)).c_str(), &info) != 0)
            return EntryKind::Other;
        return S_ISREG(info.st_mode) ? EntryKind::File
            : S_ISDIR(info.st_mode)  ? EntryKind::Folder
            : S_ISLNK(info.st_mode)  ? EntryKind::Link
                                     : EntryKind::Other;
    }
    default:
        return EntryKind::Other;
    }
}


int collectSubpaths(const std::string& root, const std::string& relative, std::vector<String>& out)
{
    // The relative path is empty for the root itself and otherwise prefixes each result. A folder
    // comes before its contents: a root holding b and a/c gives a, a/c, b.
    std::string folder = relative.empty() ? root : root + "/" + relative;
    std::vector<std::pair<std::string, bool>> entries;
    // The entries are gathered and the folder closed before going deeper, so a deep tree does not
    // hold one descriptor open per level.
    if (int code = readFolder(folder, [&](std::string_view name, unsigned char type) {
            entries.emplace_back(std::string(name), kindOf(type, name, folder) == EntryKind::Folder);
        }))
        return code;
    // Sorting makes the result independent of the order in which the file system lists names.
    std::sort(entries.begin(), entries.end());
    for (const auto& [name, isFolder] : entries) {
        std::string child = relative.empty() ? name : relative + "/" + name;
        out.emplace_back(child);
        // A link to a folder has the kind Link, so it is listed but not entered.
        if (isFolder) {
            if (int code = collectSubpaths(root, child, out))
                return code;
        }
    }
    return 0;
}

} // namespace

bool writeAll(int fd, std::span<const uint8_t> bytes)
{
    size_t done = 0;
    // One write may take fewer bytes than offered: if 4 of 10 are taken, the next call offers 6
    // from offset 4. After a failure errno is left for the caller, and a first part may already be
    // in the file.
    while (done < bytes.size()) {
        ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += static_cast<size_t>(written);
    }
    return true;
}

static bool writeWithMode(const String& path, std::span<const uint8_t> bytes, std::optional<mode_t> wantedMode, String* error)
{
    fs::path target(path.utf8());
    fs::path folder = target.parent_path();
    // A bare file name has no parent. The temporary file must still lie beside the target, because
    // rename works only within one file system.
    if (folder.empty())
        folder = ".";
    // A path that ends in a slash names no file that could be written.
    if (target.filename().empty())
        return fail(error, "write", path, EISDIR);

    // mkostemp replaces the six X in place, so this string holds the real name afterwards and is
    // what the later unlink and rename need.
    std::string temporary = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
    FileDescriptor fd(::mkostemp(temporary.data(), O_CLOEXEC));
    if (!fd)
        return fail(error, "write", path, errno);

    struct stat existing { };
    // The wanted mode comes first, then that of the file being replaced, then the default for new
    // files. Without this step the target would end up with the owner-only mode that mkostemp
    // gives.
    mode_t mode = wantedMode ? *wantedMode
                             : (::stat(target.c_str(), &existing) == 0 ? (existing.st_mode & 07777) : (0666 & ~currentUmask()));
    // The flush must come before the rename, or a crash could leave the target's name on content
    // that never reached the disk. errno is saved at once, since unlink may change it.
    if (::fchmod(fd.get(), mode) != 0 || !writeAll(fd.get(), bytes) || ::fsync(fd.get()) != 0 || !fd.close()) {
        int code = errno;
        ::unlink(temporary.c_str());
        return fail(error, "write", path, code);
    }
    // Replaces the name itself: if the target is a link, the link gives way to the new file and
    // what it pointed to stays untouched.
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        int code = errno;
        ::unlink(temporary.c_str());
        return fail(error, "write", path, code);
    }
    // The rename itself must reach the disk for the new content to survive a crash.
    FileDescriptor folderFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folderFd)
        ::fsync(folderFd.get());
    return true;
}

bool isTemporaryName(const String& name)
{
    // Must stay the same as the prefix in stageNewFile. ".new-file.a1B2c3" matches, having exactly
    // six letters or digits after the prefix; ".new-file.txt" does not.
    constexpr std::string_view prefix = ".new-file.";
    std::string text = name.utf8();
    return text.size() == prefix.size() + 6 && text.starts_with(prefix)
        && std::all_of(text.begin() + prefix.size(), text.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); });
}

namespace {

// A new file's bytes in a temporary file of the folder, not yet flushed; the path is empty when it could
// not be made.
std::string stageNewFile(const fs::path& directory, const String& folder, std::span<const uint8_t> bytes, mode_t mode, FileDescriptor& fd, String* error)
{
    // Made in the destination folder so that taking the final name is a rename within one file
    // system.
    std::string temporary = (directory / ".new-file.XXXXXX").string();
    fd = FileDescriptor(::mkostemp(temporary.data(), O_CLOEXEC));
    if (!fd) {
        fail(error, "write into", folder, errno);
        return {};
    }
    if (::fchmod(fd.get(), mode) != 0 || !writeAll(fd.get(), bytes)) {
        int code = errno;
        ::unlink(temporary.c_str());
        // Closed here because writeUnderFreeNames flushes whatever descriptor is still open, and
        // this one's file is gone.
        fd = FileDescriptor();
        fail(error, "write into", folder, code);
        return {};
    }
    return temporary;
}

// Moves the flushed temporary file to the first free name; answers it, or null with the temporary removed.
String takeFreeName(const fs::path& directory, const String& folder, const std::string& temporary,
    const std::function<String(int32_t)>& nameFor, String* error)
{
    constexpr int32_t maximumTries = 10000;
    for (int32_t attempt = 0; attempt < maximumTries; ++attempt) {
        // The function is asked with 0, 1, 2 and so on, so it can offer a plain name first and
        // numbered ones after it. It can end the search early by answering an empty name.
        String name = nameFor(attempt);
        // A slash, "." or ".." would lead out of the folder or to a folder itself. The search then
        // ends with the same error as when no name was free.
        if (name.isEmpty() || name.contains("/") || name == "." || name == "..")
            break;
        std::string target = (directory / name.utf8()).string();
        int code = 0;
        // The test for a free name and the taking of it are one step, so two processes trying the
        // same name cannot both get it.
        if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) != 0) {
            code = errno;
            // Where the file system cannot refuse to replace, a hard link is made only at a free name.
            if (code == EINVAL || code == ENOSYS) {
                code = ::link(temporary.c_str(), target.c_str()) == 0 ? 0 : errno;
                // After the link the file has two names; removing the temporary one leaves just
                // the target.
                if (code == 0)
                    ::unlink(temporary.c_str());
            }
        }
        // Only a taken name leads to another try. Other errors do not depend on the name being in
        // use, so they end the search.
        if (code == EEXIST)
            continue;
        if (code != 0) {
            ::unlink(temporary.c_str());
            fail(error, "write", String::fromUTF8(target), code);
            return {};
        }
        return name;
    }
    ::unlink(temporary.c_str());
    fail(error, "find a free name in", folder, EEXIST);
    return {};
}

// Flushes every descriptor. The files' write-back is started for all first, so that their blocks are
// placed in the journal's open transaction together: the first flush commits them all, and each later
// one only waits for its own writes, already under way, without a commit of its own. Answers per
// descriptor 0 or the errno of its failure.
std::vector<int> flushTogether(const std::vector<int>& descriptors)
{
    std::vector<int> failures(descriptors.size(), 0);
    // A length of 0 means up to the end of the file. The result is not looked at, because this
    // only starts the writing and the fsync below reports failures.
    for (int fd : descriptors)
        ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    for (size_t index = 0; index < descriptors.size(); ++index)
        failures[index] = ::fsync(descriptors[index]) == 0 ? 0 : errno;
    return failures;
}

} // namespace

String writeUnderFreeName(const String& folder, const std::function<String(int32_t)>& nameFor,
    std::span<const uint8_t> bytes, String* error, FolderSync folderSync)
{
    fs::path directory(folder.utf8());
    FileDescriptor fd;
    std::string temporary = stageNewFile(directory, folder, bytes, 0666 & ~currentUmask(), fd, error);
    if (temporary.empty())
        return {};
    // Flushed before the final name is taken, so a file found under that name after a crash has
    // its full content.
    if (::fsync(fd.get()) != 0 || !fd.close()) {
        int code = errno;
        ::unlink(temporary.c_str());
        fail(error, "write into", folder, code);
        return {};
    }
    String name = takeFreeName(directory, folder, temporary, nameFor, error);
    // Flushing the folder makes the new name itself durable. A caller who writes several files can
    // leave this out and call syncFolder once at the end.
    if (!name.isNull() && folderSync == FolderSync::AfterWrite) {
        FileDescriptor folderFd(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (folderFd)
            ::fsync(folderFd.get());
    }
    return name;
}

NewFilesWritten writeUnderFreeNames(const String& folder, std::span<const NewFile> files, std::span<const String> foldersToFlush)
{
    // Files succeed or fail one by one: a failed one has its error at its own index and no name,
    // and the others go on. flushError keeps only the first failure of a folder.
    NewFilesWritten written;
    written.names.resize(files.size());
    written.errors.resize(files.size());
    fs::path directory(folder.utf8());
    // The files come first and the folders after them: with 3 files and 2 folders, index 4 is the
    // second folder.
    std::vector<FileDescriptor> descriptors(files.size() + foldersToFlush.size());
    std::vector<std::string> temporaries(files.size());
    mode_t mode = 0666 & ~currentUmask();
    for (size_t index = 0; index < files.size(); ++index)
        temporaries[index] = stageNewFile(directory, folder, files[index].bytes, mode, descriptors[index], &written.errors[index]);
    for (size_t index = 0; index < foldersToFlush.size(); ++index) {
        descriptors[files.size() + index] = FileDescriptor(::open(foldersToFlush[index].utf8().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!descriptors[files.size() + index] && written.flushError.isNull())
            fail(&written.flushError, "flush", foldersToFlush[index], errno);
    }
    // Descriptors that could not be opened are left out, so the positions in this list differ from
    // the indexes above; opened leads back from one to the other.
    std::vector<int> open;
    std::vector<size_t> opened;
    for (size_t index = 0; index < descriptors.size(); ++index) {
        if (descriptors[index]) {
            open.push_back(descriptors[index].get());
            opened.push_back(index);
        }
    }
    std::vector<int> failures = flushTogether(open);
    for (size_t position = 0; position < opened.size(); ++position) {
        size_t index = opened[position];
        int code = failures[position] ? failures[position] : (descriptors[index].close() ? 0 : errno);
        if (!code)
            continue;
        // Clearing the path makes the naming loop below pass over a file whose content did not
        // reach the disk.
        if (index < files.size()) {
            ::unlink(temporaries[index].c_str());
            temporaries[index].clear();
            fail(&written.errors[index], "write into", folder, code);
        } else if (written.flushError.isNull()) {
            fail(&written.flushError, "flush", foldersToFlush[index - files.size()], code);
        }
    }
    bool named = false;
    // Names are given only after all the flushes and in the order of the files, so of two files
    // wanting the same name the earlier one gets the first choice.
    for (size_t index = 0; index < files.size(); ++index) {
        if (temporaries[index].empty())
            continue;
        written.names[index] = takeFreeName(directory, folder, temporaries[index], files[index].nameFor, &written.errors[index]);
        named = named || !written.names[index].isNull();
    }
    String folderError;
    // One flush of the folder covers all the new names, and none is needed when no name was taken.
    if (named && !syncFolder(folder, &folderError) && written.flushError.isNull())
        written.flushError = folderError;
    return written;
}

bool syncFolder(const String& folder, String* error)
{
    // Flushes the folder's list of names, not the contents of the files in it.
    FileDescriptor folderFd(::open(folder.utf8().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folderFd || ::fsync(folderFd.get()) != 0)
        return fail(error, "flush", folder, errno);
    return true;
}

bool writeAtomically(const String& path, std::span<const uint8_t> bytes, String* error)
{
    // Without a wanted mode, a file that is replaced keeps its permissions.
    return writeWithMode(path, bytes, std::nullopt, error);
}

bool writeAtomically(const String& path, std::string_view bytes, String* error)
{
    return writeWithMode(path, bytesOf(bytes), std::nullopt, error);
}

bool writeAtomically(const String& path, std::string_view bytes, unsigned mode, String* error)
{
    // The mode is set with fchmod, which the umask does not reduce, so it arrives exactly as
    // given.
    return writeWithMode(path, bytesOf(bytes), static_cast<mode_t>(mode), error);
}

RefPtr<Data> readFile(const String& path, String* error)
{
    std::string name = path.utf8();
    FileDescriptor fd(::open(name.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) {
        fail(error, "read", path, errno);
        return nullptr;
    }
    struct stat info { };
    // A folder can be opened for reading, so it has to be refused here. If fstat itself failed,
    // info is still zeroed, S_ISDIR is false and errno gives the reason.
    if (::fstat(fd.get(), &info) != 0 || S_ISDIR(info.st_mode)) {
        fail(error, "read", path, S_ISDIR(info.st_mode) ? EISDIR : errno);
        return nullptr;
    }
    std::vector<uint8_t> bytes;
    // The size is only a hint for reserving memory: files under /proc report 0, and a file can
    // grow meanwhile. The loop ends when read returns 0.
    bytes.reserve(info.st_size > 0 ? static_cast<size_t>(info.st_size) : 0);
    uint8_t buffer[65536];
    for (;;) {
        ssize_t count = ::read(fd.get(), buffer, sizeof buffer);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            fail(error, "read", path, errno);
            return nullptr;
        }
        if (!count)
            break;
        bytes.insert(bytes.end(), buffer, buffer + count);
    }
    return Data::create(std::move(bytes), false);
}

bool writeScratchFile(const String& path, std::span<const uint8_t> bytes, String* error)
{
    std::string name = path.utf8();
    // The old content is gone as soon as this opens, and nothing is flushed, so a failure or crash
    // can leave a partial file. Meant for content that can be made again.
    FileDescriptor fd(::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (!fd || !writeAll(fd.get(), bytes) || !fd.close())
        return fail(error, "write", path, errno);
    return true;
}

bool appendToFile(const String& path, std::span<const uint8_t> bytes, String* error)
{
    std::string name = path.utf8();
    // With O_APPEND each write goes to the current end, so writers do not overwrite one another.
    // Bytes that need several writes may still have another writer's bytes between them.
    FileDescriptor fd(::open(name.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666));
    if (!fd || !writeAll(fd.get(), bytes) || !fd.close())
        return fail(error, "append to", path, errno);
    return true;
}

bool appendToFile(const String& path, std::string_view bytes, String* error)
{
    return appendToFile(path, bytesOf(bytes), error);
}

bool createDirectory(const String& path, String* error)
{
    if (path.isEmpty())
        return fail(error, "create the directory", path, ENOENT);
    std::string name = path.utf8();
    // Most folders asked for exist already: one call answers that.
    struct stat info { };
    if (::stat(name.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
        return true;
    std::error_code code;
    fs::path folder(name);
    fs::create_directories(folder, code);
    if (code)
        return fail(error, "create the directory", path, code);
    // Catches a path held by something other than a folder in case create_directories gave no
    // error for it.
    if (!fs::is_directory(folder, code))
        return fail(error, "create the directory", path, EEXIST);
    return true;
}

std::optional<std::vector<String>> subpathsOfDirectory(const String& path, String* error)
{
    std::vector<String> out;
    // A folder that cannot be read anywhere in the tree fails the whole call, and what was
    // gathered so far is dropped.
    if (int code = collectSubpaths(path.utf8(), std::string(), out)) {
        fail(error, "list", path, code);
        return std::nullopt;
    }
    return out;
}

std::optional<std::vector<DirectoryEntry>> contentsOfDirectory(const String& path, String* error)
{
    std::string folder = path.utf8();
    std::vector<DirectoryEntry> entries;
    // One level only, in the order the file system gives; unlike subpathsOfDirectory, nothing is
    // sorted.
    if (int code = readFolder(folder, [&](std::string_view name, unsigned char type) {
            entries.push_back({ String(name), kindOf(type, name, folder) });
        })) {
        fail(error, "list", path, code);
        return std::nullopt;
    }
    return entries;
}

bool removeItem(const String& path, String* error)
{
    std::string name = path.utf8();
    // A file or link goes in one call: removals of many files are common and the tree walk costs more.
    if (::unlink(name.c_str()) == 0)
        return true;
    // Kept because lstat may overwrite it; for anything but a folder this is the real reason of
    // the failure.
    int unlinkError = errno;
    struct stat info { };
    // An item that does not exist is an error here. Callers who do not mind must check for it, as
    // the background thread does.
    if (::lstat(name.c_str(), &info) != 0)
        return fail(error, "remove", path, ENOENT);
    if (!S_ISDIR(info.st_mode))
        return fail(error, "remove", path, unlinkError);
    std::error_code code;
    fs::path item(name);
    // Links inside the tree are removed as links; what they point to stays.
    fs::remove_all(item, code);
    if (code)
        return fail(error, "remove", path, code);
    return true;
}

namespace {

// One thread at a time works through the queue, started when something is queued while none runs.
class BackgroundRemovals final {
public:
    ~BackgroundRemovals()
    {
        // Moved out under the lock but joined after its release: run takes the same lock for each
        // path, so joining while holding it would never return.
        std::unique_ptr<Thread> thread;
        {
            std::lock_guard guard(m_lock);
            thread = std::move(m_thread);
        }
        // The thread finishes the queue; cancelling does not cut it short.
        if (thread)
            thread->join();
    }

    void add(String path)
    {
        std::lock_guard guard(m_lock);
        m_pending.push_back(std::move(path));
        // A running thread takes the new path too, because it clears the flag only when it finds
        // the queue empty under this same lock.
        if (m_running)
            return;
        // A thread that stopped running has left the lock for good: joining it here cannot wait on us.
        if (m_thread)
            m_thread->join();
        // Set before the thread starts, so another call cannot start a second one before the first
        // gets going.
        m_running = true;
        m_thread = std::make_unique<Thread>("Remove files", [this] { run(); });
    }

    void finish()
    {
        std::unique_ptr<Thread> thread;
        {
            std::lock_guard guard(m_lock);
            // The thread may still be working after this. A later add then sees m_running and only
            // queues its path.
            thread = std::move(m_thread);
        }
        // The thread works until the queue is empty, removals queued meanwhile included; one queued after
        // it stopped starts a thread of its own.
        if (thread)
            thread->join();
    }

private:
    void run()
    {
        // Scratch folders wait for time nothing else wants: the work that queued them, and what the
        // person does next, go first.
        sched_param idle {};
        // SCHED_IDLE requires priority 0, as the zeroed structure has. If the call fails, the
        // removals just run at normal priority.
        pthread_setschedparam(pthread_self(), SCHED_IDLE, &idle);
        for (;;) {
            String path;
            {
                std::lock_guard guard(m_lock);
                // The test and the clearing of the flag happen under one lock. Otherwise a path
                // added between them would wait in the queue with no thread to take it.
                if (m_pending.empty()) {
                    m_running = false;
                    return;
                }
                // Only the taking of the path is locked; the removal runs outside, so add does not
                // wait for a large folder.
                path = std::move(m_pending.front());
                m_pending.pop_front();
            }
            String error;
            // One already gone (its whole root removed meanwhile) is no failure.
            if (!removeItem(path, &error) && fileExists(path))
                Log::write("Unable to remove a scratch folder: %@", { error });
        }
    }

    // Guards the three members below.
    std::mutex m_lock;
    std::deque<String> m_pending;
    std::unique_ptr<Thread> m_thread;
    // Needed beside m_thread, which stays set after its thread has ended until add or finish joins
    // it.
    bool m_running { false };
};

BackgroundRemovals& backgroundRemovals()
{
    // Destroyed at normal process exit, where the destructor waits for the queue to be emptied.
    static BackgroundRemovals removals;
    return removals;
}

} // namespace

void removeItemInBackground(const String& path)
{
    // A failure reaches only the log, since the caller does not wait for the result.
    backgroundRemovals().add(path);
}

void finishBackgroundRemovals()
{
    backgroundRemovals().finish();
}

bool fileExists(const String& path)
{
    struct stat info { };
    // Follows links, so a link whose target is gone counts as not existing. Other failures, such
    // as a parent folder that may not be searched, also answer false.
    return ::stat(path.utf8().c_str(), &info) == 0;
}

bool isDirectory(const String& path)
{
    struct stat info { };
    return ::stat(path.utf8().c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

String firstLinkBelow(const String& base, const String& path)
{
    std::string root = base.utf8();
    // Trailing slashes are dropped so that the character after the base must be a separator; a
    // lone "/" stays.
    while (root.size() > 1 && root.back() == '/')
        root.pop_back();
    std::string full = path.utf8();
    // The path must lie strictly below the base. The separator test keeps base /data/a from
    // accepting /data/ab/x.
    if (full.size() <= root.size() || full.compare(0, root.size(), root) || (root != "/" && full[root.size()] != '/'))
        return {};
    std::string current = root;
    size_t start = root.size();
    while (start < full.size()) {
        // start stands on a slash, so the search begins one further on. For base /a and path
        // /a/b/c this checks /a/b and then /a/b/c; the base itself is not checked.
        size_t end = full.find('/', start + 1);
        if (end == std::string::npos)
            end = full.size();
        current = full.substr(0, end);
        struct stat info { };
        // Nothing can exist below a part that does not, so the walk ends without a link found.
        if (::lstat(current.c_str(), &info) != 0)
            return {};
        if (S_ISLNK(info.st_mode))
            return String::fromUTF8(current);
        start = end;
    }
    return {};
}

std::optional<uint64_t> availableSpace(const String& path)
{
    struct statvfs info { };
    if (::statvfs(path.utf8().c_str(), &info) != 0)
        return std::nullopt;
    // f_bavail counts the blocks open to ordinary users in units of f_frsize: 1000 blocks of 4096
    // are 4096000 bytes. The cast comes first so that the product is computed in 64 bits.
    return static_cast<uint64_t>(info.f_bavail) * info.f_frsize;
}

std::optional<Date> modificationDate(const String& path, String* error)
{
    struct stat info { };
    if (::stat(path.utf8().c_str(), &info) != 0) {
        fail(error, "read the attributes of", path, errno);
        return std::nullopt;
    }
    // For present-day dates a double resolves about 0.24 microseconds, so a date that was set and
    // read back may differ in its last digits.
    return Date::fromUnixTime(static_cast<double>(info.st_mtim.tv_sec) + info.st_mtim.tv_nsec / 1e9);
}

bool setModificationDate(const String& path, Date date, String* error)
{
    timespec times[2] = { { 0, UTIME_OMIT }, toTimespec(date) };
    // Flags of 0 follow a link to its target, unlike copyModificationTime.
    if (::utimensat(AT_FDCWD, path.utf8().c_str(), times, 0) != 0)
        return fail(error, "set the modification date of", path, errno);
    return true;
}

bool copyItem(const String& from, const String& to, String* error)
{
    fs::path source(from.utf8());
    fs::path destination(to.utf8());
    std::error_code code;
    // Looks at the item itself, so a link whose target is gone can still be copied.
    if (!fs::exists(fs::symlink_status(source, code)))
        return fail(error, "copy", from, ENOENT);
    // The cleanup below depends on this: it deletes the whole destination, which must therefore
    // not have existed before.
    if (fs::exists(fs::symlink_status(destination, code)))
        return fail(error, "copy to", to, EEXIST);
    if (!copyRecursively(source, destination, code)) {
        // Leave nothing half-copied behind.
        std::error_code ignored;
        fs::remove_all(destination, ignored);
        return fail(error, "copy", from, code);
    }
    return true;
}

bool moveItem(const String& from, const String& to, String* error)
{
    std::string source = from.utf8();
    std::string destination = to.utf8();
    if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, destination.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    int code = errno;
    if (code == EINVAL || code == ENOSYS) {
        // The file system cannot refuse to replace by itself.
        struct stat info { };
        // lstat also sees a link with no target, which holds the name just as a file does.
        if (::lstat(destination.c_str(), &info) == 0)
            return fail(error, "move to", to, EEXIST);
        if (::rename(source.c_str(), destination.c_str()) == 0)
            return true;
        code = errno;
    }
    // EXDEV means the two paths are on different file systems, where rename cannot work and the
    // item has to be copied instead.
    if (code != EXDEV)
        return fail(error, "move", from, code);
    // The source goes only after a complete copy, so a failed copy leaves it whole. If the removal
    // then fails, the answer is false although the destination is complete.
    if (!copyItem(from, to, error))
        return false;
    return removeItem(from, error);
}

bool exchangeItems(const String& first, const String& second, String* error)
{
    // Both items must exist. The names change places in one step, so neither path is ever absent,
    // and there is no substitute where the file system cannot do this.
    if (::renameat2(AT_FDCWD, first.utf8().c_str(), AT_FDCWD, second.utf8().c_str(), RENAME_EXCHANGE) == 0)
        return true;
    return fail(error, "swap", first, errno);
}

bool removeEmptyDirectory(const String& path)
{
    // rmdir refuses a folder that still has entries, so no separate test for emptiness is needed.
    return ::rmdir(path.utf8().c_str()) == 0;
}

} // namespace Orvex::FileSystem
