/*
 * Builds a ZIP archive under a temporary name next to its final path and renames it into place
 * once it is complete. A writer is opened, given entries and then closed; a password applies to
 * entries added after it is set. Large files, short lists and single files are deflated in chunks
 * straight into the archive. Longer lists are compressed in memory by worker threads, while the
 * calling thread alone touches the archive and appends the results in list order. Both ways end in
 * a raw entry whose true size and CRC are handed over when it is closed.
 */
#include "archive/ZipWriter.h"

#include "archive/ArchiveModule.h"
#include "archive/ZipCrypto.h"
#include "archive/ZipEntryName.h"
#include "core/CurrentProcess.h"
#include "fs/FileSystem.h"
#include "fs/PathText.h"
#include "loop/Thread.h"
#include "runtime/Format.h"
#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

namespace Orvex {

namespace {

constexpr size_t writerChunkSize = 256 * 1024;
constexpr size_t maximumCompressThreads = 4;
// Fewer files than this per thread are not worth a thread.
constexpr size_t filesPerCompressThread = 32;
// Files up to this size are compressed whole in memory, several at once; larger ones stream.
constexpr uint64_t inMemoryFileLimit = 1024 * 1024;
// How many files may be compressed ahead of the one being appended, which bounds the memory held.
constexpr size_t compressWindow = 64;
// Bit 11 of an entry's general purpose flags in the ZIP format.
constexpr uint32_t writerUTF8NameFlag = 0x800;
// A 32-bit size field holding 0xffffffff means that the real size stands in the ZIP64 fields, so
// that value itself already needs them.
constexpr uint64_t zip64Threshold = 0xffffffffULL;

// Returns false so that a caller can report and leave in one statement; the error pointer may be
// null.
bool failWriting(String* error, const String& message)
{
    if (error)
        *error = message;
    return false;
}

// Reads errno, so it has to follow the failed call with nothing in between that could change it.
bool failWritingErrno(String* error, const char* action, const String& path)
{
    return failWriting(error, format("Unable to %s \"%@\": %s", { String(action), path, String(std::strerror(errno)) }));
}

// Owns the descriptor for its lifetime; copying is deleted because two owners would close it
// twice.
class ZipInputFile {
public:
    explicit ZipInputFile(const String& path) : m_fd(::open(path.utf8().c_str(), O_RDONLY | O_CLOEXEC)) { }
    ZipInputFile(const ZipInputFile&) = delete;
    ZipInputFile& operator=(const ZipInputFile&) = delete;
    ~ZipInputFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    explicit operator bool() const { return m_fd >= 0; }
    int fd() const { return m_fd; }
    // Bytes read, 0 at the end, -1 on error.
    ssize_t read(uint8_t* buffer, size_t length)
    {
        // A signal may interrupt a read before any byte arrives; that is retried and not reported
        // as an error.
        for (;;) {
            ssize_t got = ::read(m_fd, buffer, length);
            if (got >= 0 || errno != EINTR)
                return got;
        }
    }
    // Lets addFile read the file twice through one descriptor: once for the CRC, once for the
    // data.
    bool rewind() { return ::lseek(m_fd, 0, SEEK_SET) == 0; }

private:
    int m_fd;
};

// Names are written in UTF-8; the flag tells readers so when the name is not plain ASCII.
uint32_t entryNameFlags(const std::string& name)
{
    // The bytes are taken as unsigned, since a signed char would make everything above 0x7f
    // negative and the comparison would never hold.
    for (unsigned char character : name) {
        if (character >= 0x80)
            return writerUTF8NameFlag;
    }
    return 0;
}

} // namespace

// A file read, compressed and (with a password) encrypted away from the archive, ready to be appended.
struct ZipWriter::CompressedFile {
    // Too large to hold: added from the file as it is appended.
    bool streams { false };
    // Not empty when the file failed. A worker cannot return an error to the caller of addFiles,
    // so the text travels with the result and is reported when the file's turn comes.
    String error;
    int64_t modified { 0 };
    unsigned mode { 0 };
    uint64_t size { 0 };
    uLong crc { 0 };
    // The complete entry data: the encryption header, when there is a password, followed by the
    // deflated bytes.
    std::vector<uint8_t> bytes;
};

// One per thread: it reads each file whole and compresses it in one call of the archive module.
class ZipWriter::Compressor {
public:
    Compressor() : m_module(loadModule<ArchiveModule>()) { }
    Compressor(const Compressor&) = delete;
    Compressor& operator=(const Compressor&) = delete;

    void compress(const String& path, const std::string& password, CompressedFile& file);

private:
    const ArchiveModule* m_module;
    // Kept between files so that its memory is reused; only the first bytes, up to the length just
    // read, belong to the current file.
    std::vector<uint8_t> m_plain;
};

// Gives its outcome only through the result: an error text, the streams flag, or the finished
// bytes with size and CRC. It never touches the archive, which lets several threads run it at
// once.
void ZipWriter::Compressor::compress(const String& path, const std::string& password, CompressedFile& file)
{
    auto fail = [&](const String& message) { file.error = message; };
    auto failErrno = [&] { fail(format("Unable to read \"%@\": %s", { path, String(std::strerror(errno)) })); };
    ZipInputFile input(path);
    struct stat status { };
    if (!input || ::fstat(input.fd(), &status) != 0)
        return failErrno();
    if (!S_ISREG(status.st_mode))
        return fail(format("\"%@\" is not a file", { path }));
    file.modified = status.st_mtime;
    file.mode = status.st_mode;
    // A file of exactly 1 MiB is still held in memory; one byte more and it streams.
    if (static_cast<uint64_t>(status.st_size) > inMemoryFileLimit) {
        file.streams = true;
        return;
    }
    // Read to its end, whatever size it has by now.
    size_t length = 0;
    // The extra byte leaves room for the read that finds the end. A file of 10000 bytes gets a
    // buffer of 10001: the first read can fill 10000, and the next returns 0 without the buffer
    // being doubled.
    m_plain.resize(std::max<size_t>(static_cast<size_t>(status.st_size) + 1, 4096));
    for (;;) {
        // A read with no room left would return 0 and look like the end of the file, so the buffer
        // grows first.
        if (length == m_plain.size())
            m_plain.resize(m_plain.size() * 2);
        ssize_t got = input.read(m_plain.data() + length, m_plain.size() - length);
        if (got < 0)
            return failErrno();
        if (got == 0)
            break;
        length += static_cast<size_t>(got);
    }
    // The count of bytes actually read, not the size fstat gave, because the entry must describe
    // the data it holds.
    file.size = length;
    if (!m_module)
        return fail(String("Unable to start compressing"));
    std::span<const uint8_t> plain(m_plain.data(), length);
    file.crc = m_module->crc32(0, plain);
    size_t header = password.empty() ? 0 : ZipCrypto::headerLength;
    // Room for the encryption header is left at the front, so the compressed bytes land in their
    // final place and need not be moved.
    file.bytes.resize(header + m_module->compressBound(length));
    size_t compressed = m_module->compress(plain, { file.bytes.data() + header, file.bytes.size() - header });
    if (!compressed)
        return fail(format("Unable to compress \"%@\"", { path }));
    file.bytes.resize(header + compressed);
    if (!password.empty()) {
        // Each entry starts a fresh cipher from the password. The header has to be made before the
        // data is encrypted, because the cipher's keys run on from one to the other. Its check
        // byte is the top byte of the CRC: 0x12345678 gives 0x12.
        ZipCrypto cipher(password);
        auto encryptedHeader = cipher.makeHeader(static_cast<uint8_t>(file.crc >> 24));
        std::copy(encryptedHeader.begin(), encryptedHeader.end(), file.bytes.begin());
        cipher.encrypt({ file.bytes.data() + header, file.bytes.size() - header });
    }
}

// Exists only while the archive is open. The two buffers serve every streamed file in turn, so
// addFile must not run on two threads at once.
struct ZipWriter::Archive {
    std::unique_ptr<ZipArchiveOutput> file;
    std::vector<uint8_t> input = std::vector<uint8_t>(writerChunkSize);
    std::vector<uint8_t> output = std::vector<uint8_t>(writerChunkSize);
};

ZipWriter::ZipWriter(String archivePath) : m_path(std::move(archivePath))
{
}

// Removes the partial file of an archive that was never closed, which also cleans up after each
// early return in zipFolder. After close there is no archive left here, so a finished file stays.
ZipWriter::~ZipWriter()
{
    if (m_archive && m_archive->file) {
        m_archive->file.reset();
        ::unlink(m_partialPath.utf8().c_str());
    }
}

void ZipWriter::setPassword(const String& password)
{
    // A null password becomes an empty one, and empty means unencrypted wherever the password is
    // tested. Workers read this string while addFiles runs, so it must not change during that
    // time.
    m_password = password.isNull() ? std::string() : password.utf8();
}

bool ZipWriter::open(String* error)
{
    if (m_archive)
        return failWriting(error, format("Archive \"%@\" is already open", { m_path }));
    String folder = PathText::deletingLastPathComponent(m_path);
    if (!folder.isEmpty() && !FileSystem::createDirectory(folder, error))
        return false;
    // When the system gives no random bytes, the process id and the clock make up the number in
    // the name.
    uint64_t random = 0;
    if (getrandom(&random, sizeof random, 0) != sizeof random)
        random = static_cast<uint64_t>(::getpid()) ^ static_cast<uint64_t>(std::time(nullptr));
    // The partial file lies in the target's own folder, so the final rename stays within one file
    // system. The shift clears the top bit, which keeps the value positive as a signed number.
    m_partialPath = m_path + format(".partial-%llx", { static_cast<int64_t>(random >> 1) });
    String unavailable;
    const ArchiveModule* module = loadModule<ArchiveModule>(&unavailable);
    if (!module)
        return failWriting(error, unavailable);
    auto archive = std::make_unique<Archive>();
    archive->file = module->createArchive(m_partialPath.utf8());
    if (!archive->file)
        return failWritingErrno(error, "create the archive", m_path);
    // Stored only after every step has succeeded, so a failed open leaves the writer unopened and
    // it can be tried again.
    m_archive = std::move(archive);
    return true;
}

bool ZipWriter::addFile(const String& path, String* error)
{
    return addFile(path, PathText::lastPathComponent(path), error);
}

bool ZipWriter::addFolderEntry(const String& entryName, String* error)
{
    if (!m_archive)
        return failWriting(error, format("Archive \"%@\" is not open", { m_path }));
    // ZIP readers tell a folder by the slash at the end of its name.
    String name = entryName.endsWith("/") ? entryName : entryName + "/";
    if (!ZipEntryName::isSafe(name))
        return failWriting(error, format("Unsafe entry name \"%@\"", { entryName }));
    ZipArchiveOutput::EntryHeader header;
    header.name = name.utf8();
    header.modified = std::time(nullptr);
    header.mode = S_IFDIR | 0755;
    // No encryption bit is set even when there is a password, since a folder entry holds no data.
    header.flags = entryNameFlags(header.name);
    if (!m_archive->file->openEntry(header) || !m_archive->file->closeEntry(0, 0))
        return failWriting(error, format("Unable to add \"%@\" to the archive", { entryName }));
    return true;
}

// Streams one file of any size through the shared buffers. With a password the file is read twice,
// without one only once.
bool ZipWriter::addFile(const String& path, const String& entryName, String* error)
{
    if (!m_archive)
        return failWriting(error, format("Archive \"%@\" is not open", { m_path }));
    if (!ZipEntryName::isSafe(entryName) || entryName.endsWith("/"))
        return failWriting(error, format("Unsafe entry name \"%@\"", { entryName }));
    ZipInputFile input(path);
    if (!input)
        return failWritingErrno(error, "read", path);
    struct stat status { };
    if (::fstat(input.fd(), &status) != 0)
        return failWritingErrno(error, "read", path);
    // Checked on the open descriptor, so the answer is about the very file that is read below.
    if (!S_ISREG(status.st_mode))
        return failWriting(error, format("\"%@\" is not a file", { path }));

    auto& buffer = m_archive->input;
    // An encrypted entry's header checks against the CRC, so it is computed before the data is written.
    uLong crc = crc32(0, nullptr, 0);
    if (!m_password.empty()) {
        for (;;) {
            ssize_t got = input.read(buffer.data(), buffer.size());
            if (got < 0)
                return failWritingErrno(error, "read", path);
            if (got == 0)
                break;
            crc = crc32(crc, buffer.data(), static_cast<uInt>(got));
        }
        if (!input.rewind())
            return failWritingErrno(error, "read", path);
    }

    // The size from fstat only decides whether the entry uses ZIP64; the size recorded at the end
    // is counted while reading.
    if (!openEntry(entryName.utf8(), status.st_mtime, status.st_mode, static_cast<uint64_t>(status.st_size), error))
        return false;

    std::optional<ZipCrypto> cipher;
    // Encrypts in place, so the buffer's contents are used up by the call; deflate refills it
    // before the next one.
    auto writeRaw = [&](uint8_t* bytes, size_t length) {
        if (cipher)
            cipher->encrypt({ bytes, length });
        return m_archive->file->write({ bytes, length });
    };
    if (!m_password.empty()) {
        cipher.emplace(m_password);
        auto header = cipher->makeHeader(static_cast<uint8_t>(crc >> 24));
        // The header is encrypted already; it goes out as it is.
        if (!m_archive->file->write(header))
            return failWriting(error, format("Unable to write \"%@\" into the archive", { entryName }));
    }

    z_stream stream {};
    // Negative window bits select bare deflate data without the zlib header and trailer, which is
    // what a ZIP entry holds.
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return failWriting(error, String("Unable to start compressing"));
    // Frees the deflate state on every way out below, the error returns included.
    struct StreamEnd {
        z_stream& stream;
        ~StreamEnd() { deflateEnd(&stream); }
    } streamEnd { stream };

    uint64_t size = 0;
    uLong plainCRC = crc32(0, nullptr, 0);
    auto& output = m_archive->output;
    bool finished = false;
    while (!finished) {
        ssize_t got = input.read(buffer.data(), buffer.size());
        if (got < 0)
            return failWritingErrno(error, "read", path);
        size += static_cast<uint64_t>(got);
        plainCRC = crc32(plainCRC, buffer.data(), static_cast<uInt>(got));
        stream.next_in = buffer.data();
        stream.avail_in = static_cast<uInt>(got);
        // An empty read marks the end of the file and asks deflate to finish; size and CRC are
        // unchanged by its zero bytes.
        int flush = got == 0 ? Z_FINISH : Z_NO_FLUSH;
        // A full output buffer means deflate may hold more, so it is called again before new input
        // is read. A 256 KiB chunk that does not compress can come out slightly larger than the
        // buffer and take a second turn.
        do {
            stream.next_out = output.data();
            stream.avail_out = static_cast<uInt>(output.size());
            int result = deflate(&stream, flush);
            // Z_BUF_ERROR is let through on purpose: it only says that there was nothing to do, as
            // when the previous call filled the buffer exactly.
            if (result == Z_STREAM_ERROR)
                return failWriting(error, format("Unable to compress \"%@\"", { path }));
            size_t produced = output.size() - stream.avail_out;
            if (produced && !writeRaw(output.data(), produced))
                return failWriting(error, format("Unable to write \"%@\" into the archive", { entryName }));
            if (result == Z_STREAM_END)
                finished = true;
        } while (stream.avail_out == 0 && !finished);
    }
    // The encryption header already carries a byte of the first pass's CRC, so different data in
    // the second pass would not match it. Without a password nothing was written in advance, and
    // the data counts as it was read.
    if (!m_password.empty() && plainCRC != crc)
        return failWriting(error, format("\"%@\" changed while it was added to the archive", { path }));
    if (!m_archive->file->closeEntry(size, static_cast<uint32_t>(plainCRC)))
        return failWriting(error, format("Unable to write \"%@\" into the archive", { entryName }));
    return true;
}

// The entry is written raw: its bytes come compressed (and encrypted) already.
bool ZipWriter::openEntry(const std::string& name, int64_t modified, unsigned mode, uint64_t size, String* error)
{
    ZipArchiveOutput::EntryHeader header;
    header.name = name;
    header.modified = modified;
    header.mode = mode;
    // Bit 0 marks the entry as encrypted, bit 11 its name as UTF-8.
    header.flags = entryNameFlags(name) | (m_password.empty() ? 0 : 1);
    header.raw = true;
    header.zip64 = size >= zip64Threshold;
    if (!m_archive->file->openEntry(header))
        return failWriting(error, format("Unable to add \"%@\" to the archive", { String(name) }));
    return true;
}

bool ZipWriter::appendCompressed(const String& entryName, const CompressedFile& file, String* error)
{
    if (!openEntry(entryName.utf8(), file.modified, file.mode, file.size, error))
        return false;
    // An entry without bytes skips the write, but is still closed with its size and CRC.
    if ((!file.bytes.empty() && !m_archive->file->write(file.bytes))
        || !m_archive->file->closeEntry(file.size, static_cast<uint32_t>(file.crc)))
        return failWriting(error, format("Unable to write \"%@\" into the archive", { entryName }));
    return true;
}

bool ZipWriter::addFiles(
    const std::vector<String>& files, const String& baseFolder, const Progress& progress, String* error)
{
    if (!m_archive)
        return failWriting(error, format("Archive \"%@\" is not open", { m_path }));
    // With the slash at the end, "/a/bc/x" is not taken to be inside "/a/b". All paths are checked
    // before the first one is added.
    String base = baseFolder.endsWith("/") ? baseFolder : baseFolder + "/";
    for (const auto& file : files) {
        if (!file.startsWith(base))
            return failWriting(error, format("\"%@\" is not inside \"%@\"", { file, baseFolder }));
    }
    // What follows the base is the entry's name: "/a/b/c/d.txt" below "/a/b/" becomes "c/d.txt".
    auto entryName = [&](size_t index) { return files[index].substring(base.length()); };
    // 63 files give one worker and are added one by one; 64 give two; 200 files on eight
    // processors give min(4, 8, 6) = 4.
    size_t workers = std::min<size_t>({ maximumCompressThreads, CurrentProcess::usableProcessorCount(),
        files.size() / filesPerCompressThread });
    if (workers < 2) {
        for (size_t index = 0; index < files.size(); ++index) {
            if (!addFile(files[index], entryName(index), error))
                return false;
            if (progress)
                progress(index + 1, files.size());
        }
        return true;
    }

    // Worker threads compress the files in order, a window ahead of this thread, which appends them.
    std::vector<CompressedFile> compressed(files.size());
    // Guarded by the lock, like the results, the two counters and the stop flag. The file list and
    // the password are only read, so workers use them without it.
    std::vector<char> ready(files.size(), 0);
    std::mutex lock;
    std::condition_variable changed;
    size_t next = 0;
    size_t appended = 0;
    bool stopping = false;
    auto work = [&] {
        Compressor compressor;
        for (;;) {
            size_t index = 0;
            {
                std::unique_lock guard(lock);
                // With nothing appended yet, files 0 to 63 may be taken, and file 64 waits for the
                // first append. The file awaited below has the index in appended, which always
                // lies inside the window, so the two sides cannot block each other.
                changed.wait(
                    guard, [&] { return stopping || next >= files.size() || next < appended + compressWindow; });
                if (stopping || next >= files.size())
                    return;
                index = next++;
            }
            // Compressing happens outside the lock; only taking an index and handing in the result
            // are serialized.
            CompressedFile file;
            compressor.compress(files[index], m_password, file);
            {
                std::lock_guard guard(lock);
                compressed[index] = std::move(file);
                ready[index] = 1;
            }
            // Workers and the appending thread wait on the same condition, so waking just one
            // could pick a thread that cannot go on.
            changed.notify_all();
        }
    };
    std::vector<std::unique_ptr<Thread>> threads;
    for (size_t worker = 0; worker < workers; ++worker)
        threads.push_back(std::make_unique<Thread>("Zip", work));
    // Must run before the function is left, because the workers use its local variables by
    // reference. Workers in the middle of a file finish it first.
    auto stop = [&] {
        {
            std::lock_guard guard(lock);
            stopping = true;
        }
        changed.notify_all();
        for (auto& thread : threads)
            thread->join();
    };
    for (size_t index = 0; index < files.size(); ++index) {
        CompressedFile file;
        {
            std::unique_lock guard(lock);
            // Results may arrive in any order, but they are taken strictly by index, so the
            // archive keeps the order of the list.
            changed.wait(guard, [&] { return ready[index] != 0; });
            // Moving the result out also frees its bytes once this turn of the loop ends, which is
            // what makes the window a limit on memory.
            file = std::move(compressed[index]);
        }
        // A file too large for memory is read and compressed here, on the appending thread, while
        // the workers carry on within the window.
        bool added = !file.error.isEmpty() ? failWriting(error, file.error)
            : file.streams                 ? addFile(files[index], entryName(index), error)
                                           : appendCompressed(entryName(index), file, error);
        if (!added) {
            stop();
            return false;
        }
        {
            std::lock_guard guard(lock);
            // Moves the window on by one file; the notification then wakes workers that were
            // waiting for room.
            appended = index + 1;
        }
        changed.notify_all();
        if (progress)
            progress(index + 1, files.size());
    }
    stop();
    return true;
}

bool ZipWriter::close(String* error)
{
    if (!m_archive)
        return failWriting(error, format("Archive \"%@\" is not open", { m_path }));
    // The output is taken out first, so whatever happens next the writer counts as closed and the
    // destructor has nothing left to remove.
    std::unique_ptr<ZipArchiveOutput> file = std::move(m_archive->file);
    m_archive.reset();
    std::string partial = m_partialPath.utf8();
    if (!file->close()) {
        ::unlink(partial.c_str());
        return failWriting(error, format("Unable to finish the archive \"%@\"", { m_path }));
    }
    // Replaces an existing archive in one step; until then the old file stands untouched.
    if (::rename(partial.c_str(), m_path.utf8().c_str()) != 0) {
        // The message is made before the partial file is removed, as unlink could overwrite errno.
        bool result = failWritingErrno(error, "write", m_path);
        ::unlink(partial.c_str());
        return result;
    }
    return true;
}

bool ZipWriter::zipFolder(
    const String& archivePath, const String& folder, const String& password, const Progress& progress, String* error)
{
    // The folder is listed before the writer creates its partial file, so an archive written
    // inside that same folder does not pick up its own unfinished copy.
    auto entries = FileSystem::subpathsOfDirectory(folder, error);
    if (!entries)
        return false;
    std::vector<String> files;
    std::vector<String> emptyFolders;
    for (size_t index = 0; index < entries->size(); ++index) {
        const String& relative = (*entries)[index];
        String path = folder.endsWith("/") ? folder + relative : folder + "/" + relative;
        struct stat status { };
        // Looks at a link itself and not at its target. Links and special files match neither case
        // below and are left out.
        if (::lstat(path.utf8().c_str(), &status) != 0)
            return failWritingErrno(error, "read", path);
        if (S_ISREG(status.st_mode))
            files.push_back(path);
        else if (S_ISDIR(status.st_mode)) {
            // Relies on the listing putting a folder's contents directly after it. "a" followed by
            // "a/b" has children and needs no entry, because the names of its files imply it; "a"
            // followed by "b" is empty and gets its own.
            bool hasChildren = index + 1 < entries->size() && (*entries)[index + 1].startsWith(relative + "/");
            if (!hasChildren)
                emptyFolders.push_back(relative);
        }
    }
    ZipWriter writer(archivePath);
    writer.setPassword(password);
    if (!writer.open(error))
        return false;
    if (!writer.addFiles(files, folder, progress, error))
        return false;
    for (const auto& relative : emptyFolders) {
        if (!writer.addFolderEntry(relative, error))
            return false;
    }
    return writer.close(error);
}

} // namespace Orvex
