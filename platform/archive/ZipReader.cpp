#include "archive/ZipReader.h"

#include "archive/ArchiveModule.h"
#include "archive/ZipCrypto.h"
#include "archive/ZipEntryName.h"
#include "core/CurrentProcess.h"
#include "fs/FileSystem.h"
#include "fs/Paths.h"
#include "loop/Thread.h"
#include "runtime/Format.h"
#include "text/UTF8.h"
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>
#include <zlib.h>

namespace Orvex {

namespace {

constexpr size_t readerChunkSize = 256 * 1024;
// Compressed entries up to this size, before and after, are read whole and decompressed in one call,
// about twice as fast as through the stream; larger ones stream through the chunks.
constexpr uint64_t wholeEntryLimit = 8 * 1024 * 1024;
constexpr uint32_t encryptedFlag = 0x1;
constexpr uint32_t dataDescriptorFlag = 0x8;
constexpr uint32_t readerUTF8NameFlag = 0x800;
constexpr uint32_t unixArchiverHost = 3;
constexpr size_t maximumExtractThreads = 4;
// Fewer files than this per thread are not worth a thread.
constexpr size_t filesPerExtractThread = 64;

bool failReading(String* error, const String& message)
{
    if (error)
        *error = message;
    return false;
}

bool failReadingErrno(String* error, const char* action, const String& path)
{
    return failReading(error, format("Unable to %s \"%@\": %s", { String(action), path, String(std::strerror(errno)) }));
}

String decodeEntryName(const std::string& bytes, uint32_t flags)
{
    if ((flags & readerUTF8NameFlag) || UTF8::isValid(bytes))
        return String::fromUTF8(bytes);
    return String::fromLatin1(bytes);
}

String resolvedRealPath(const String& path)
{
    char resolved[PATH_MAX];
    if (!::realpath(path.utf8().c_str(), resolved))
        return {};
    return String(resolved);
}

class ZipOutputFile {
public:
    explicit ZipOutputFile(const String& path)
        : m_fd(::open(path.utf8().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666))
    {
    }
    ZipOutputFile(const ZipOutputFile&) = delete;
    ZipOutputFile& operator=(const ZipOutputFile&) = delete;
    ~ZipOutputFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    explicit operator bool() const { return m_fd >= 0; }
    bool write(std::span<const uint8_t> bytes) { return FileSystem::writeAll(m_fd, bytes); }
    bool close() { return ::close(std::exchange(m_fd, -1)) == 0; }

private:
    int m_fd;
};

std::unique_ptr<ZipArchiveInput> openArchive(const String& path, String* unavailable)
{
    const ArchiveModule* module = loadModule<ArchiveModule>(unavailable);
    return module ? module->openArchive(path.utf8()) : nullptr;
}

} // namespace

// One open handle on the archive with its buffers and its decompressor, reset for each entry rather
// than made anew; each thread that reads entries has its own.
struct ZipReader::Handle {
    Handle() = default;
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle()
    {
        if (inflaterReady)
            inflateEnd(&inflater);
    }
    // The decompressor ready for an entry's first bytes.
    z_stream* startInflating()
    {
        if (inflaterReady) {
            if (inflateReset(&inflater) == Z_OK)
                return &inflater;
            inflateEnd(&inflater);
            inflaterReady = false;
        }
        inflater = {};
        if (inflateInit2(&inflater, -MAX_WBITS) != Z_OK)
            return nullptr;
        inflaterReady = true;
        return &inflater;
    }

    std::unique_ptr<ZipArchiveInput> file;
    std::vector<uint8_t> raw = std::vector<uint8_t>(readerChunkSize);
    std::vector<uint8_t> plain = std::vector<uint8_t>(readerChunkSize);
    std::vector<uint8_t> wholeCompressed;
    std::vector<uint8_t> wholePlain;
    z_stream inflater {};
    bool inflaterReady { false };
};

struct ZipReader::Archive {
    Handle handle;
    std::vector<ZipArchiveInput::Entry> positions;
};

ZipReader::ZipReader(String archivePath) : m_path(std::move(archivePath))
{
}

ZipReader::~ZipReader() = default;

void ZipReader::setPassword(const String& password)
{
    m_password = password.isNull() ? std::string() : password.utf8();
}

bool ZipReader::open(String* error)
{
    auto archive = std::make_unique<Archive>();
    String unavailable;
    archive->handle.file = openArchive(m_path, &unavailable);
    if (!unavailable.isNull())
        return failReading(error, unavailable);
    if (!archive->handle.file) {
        if (!FileSystem::fileExists(m_path))
            return failReading(error, format("No archive at \"%@\"", { m_path }));
        return failReading(error, format("\"%@\" is not a ZIP archive", { m_path }));
    }
    auto directory = archive->handle.file->readDirectory();
    if (!directory)
        return failReading(error, format("The directory of \"%@\" is damaged", { m_path }));
    std::vector<Entry> entries;
    for (const auto& position : *directory) {
        Entry entry;
        entry.name = decodeEntryName(position.name, position.flags);
        entry.size = position.size;
        entry.isEncrypted = position.flags & encryptedFlag;
        mode_t mode = static_cast<mode_t>(position.externalAttributes >> 16);
        bool unixMode = (position.madeBy >> 8) == unixArchiverHost && (mode & S_IFMT);
        entry.isFolder = entry.name.endsWith("/") || (unixMode && S_ISDIR(mode))
            || (!unixMode && (position.externalAttributes & 0x10));
        entry.isSymbolicLink = unixMode && S_ISLNK(mode);
        entries.push_back(std::move(entry));
    }
    archive->positions = std::move(*directory);
    m_archive = std::move(archive);
    m_entries = std::move(entries);
    return true;
}

bool ZipReader::checkEntries(String* error) const
{
    for (const auto& entry : m_entries) {
        if (!ZipEntryName::isSafe(entry.name))
            return failReading(
                error, format("The archive entry \"%@\" would be written outside the destination", { entry.name }));
        if (entry.isSymbolicLink)
            return failReading(error, format("The archive entry \"%@\" is a symbolic link", { entry.name }));
    }
    // Entries that share compressed bytes unpack far more than the archive holds (a few hundred names
    // for one highly compressed run make gigabytes of a small file); no archiver writes them.
    struct Span {
        uint64_t start;
        uint64_t end;
        size_t index;
    };
    std::vector<Span> spans;
    for (size_t index = 0; m_archive && index < m_archive->positions.size(); ++index) {
        const auto& position = m_archive->positions[index];
        if (!position.dataStart || !position.compressedSize)
            continue;
        uint64_t start = *position.dataStart;
        spans.push_back({ start, start + std::min<uint64_t>(position.compressedSize, UINT64_MAX - start), index });
    }
    std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.start < b.start; });
    uint64_t reached = 0;
    for (const auto& span : spans) {
        if (span.start < reached)
            return failReading(error, format("The archive entry \"%@\" overlaps another entry", { m_entries[span.index].name }));
        reached = std::max(reached, span.end);
    }
    return true;
}

bool ZipReader::readEntry(size_t index, const std::function<bool(std::span<const uint8_t>)>& sink, String* error)
{
    if (!m_archive || index >= m_entries.size())
        return failReading(error, format("No entry %d in \"%@\"", { static_cast<int64_t>(index), m_path }));
    return readEntry(m_archive->handle, index, sink, error);
}

bool ZipReader::readEntry(
    Handle& handle, size_t index, const std::function<bool(std::span<const uint8_t>)>& sink, String* error) const
{
    const Entry& entry = m_entries[index];
    const auto& info = m_archive->positions[index];
    if (info.method != 0 && info.method != Z_DEFLATED)
        return failReading(error, format("\"%@\" is compressed with an unsupported method", { entry.name }));
    if (entry.isEncrypted && m_password.empty())
        return failReading(error, format("\"%@\" is encrypted; a password is needed", { entry.name }));
    if (!handle.file->goToEntry(info))
        return failReading(error, format("The directory of \"%@\" is damaged", { m_path }));
    if (!handle.file->openEntry())
        return failReading(error, format("Unable to read \"%@\"", { entry.name }));
    struct CurrentFile {
        ZipArchiveInput& file;
        ~CurrentFile() { file.closeEntry(); }
    } current { *handle.file };

    auto readRaw = [&](uint8_t* buffer, size_t length) -> int { return handle.file->readEntry(buffer, length); };
    auto damaged = [&] { return failReading(error, format("\"%@\" is damaged in the archive", { entry.name })); };

    std::optional<ZipCrypto> cipher;
    if (entry.isEncrypted) {
        std::array<uint8_t, ZipCrypto::headerLength> header;
        if (readRaw(header.data(), header.size()) != static_cast<int>(header.size()))
            return damaged();
        cipher.emplace(m_password);
        uint8_t checkByte = (info.flags & dataDescriptorFlag) ? static_cast<uint8_t>(info.dosDate >> 8)
                                                             : static_cast<uint8_t>(info.crc >> 24);
        if (!cipher->checkHeader(header, checkByte))
            return failReading(error, format("Wrong password for \"%@\"", { entry.name }));
    }

    bool inflating = info.method == Z_DEFLATED;
    uint64_t cipherHeader = cipher ? ZipCrypto::headerLength : 0;
    const ArchiveModule* module = inflating && info.size <= wholeEntryLimit && info.compressedSize >= cipherHeader
            && info.compressedSize - cipherHeader <= wholeEntryLimit
        ? loadModule<ArchiveModule>()
        : nullptr;
    if (module) {
        auto& compressed = handle.wholeCompressed;
        compressed.resize(static_cast<size_t>(info.compressedSize - cipherHeader));
        size_t length = 0;
        while (length < compressed.size()) {
            int got = readRaw(compressed.data() + length, compressed.size() - length);
            if (got <= 0)
                return damaged();
            length += static_cast<size_t>(got);
        }
        if (cipher)
            cipher->decrypt({ compressed.data(), compressed.size() });
        auto& plain = handle.wholePlain;
        plain.resize(static_cast<size_t>(info.size));
        if (!module->decompress(compressed, plain) || module->crc32(0, plain) != info.crc)
            return damaged();
        if (!plain.empty() && !sink({ plain.data(), plain.size() }))
            return failReading(error, format("Unable to write \"%@\"", { entry.name }));
        return true;
    }
    z_stream* inflater = inflating ? handle.startInflating() : nullptr;
    if (inflating && !inflater)
        return failReading(error, String("Unable to start decompressing"));
    z_stream& stream = inflating ? *inflater : handle.inflater;

    uLong crc = crc32(0, nullptr, 0);
    uint64_t size = 0;
    bool ended = !inflating;
    auto deliver = [&](const uint8_t* bytes, size_t length) {
        crc = crc32(crc, bytes, static_cast<uInt>(length));
        size += length;
        return size <= info.size && sink({ bytes, length });
    };
    auto& raw = handle.raw;
    auto& plain = handle.plain;
    auto deliverFailed = [&] {
        return size > info.size ? damaged()
                                             : failReading(error, format("Unable to write \"%@\"", { entry.name }));
    };
    while (!(inflating && ended)) {
        int got = readRaw(raw.data(), raw.size());
        if (got < 0)
            return damaged();
        if (got == 0)
            break;
        if (cipher)
            cipher->decrypt({ raw.data(), static_cast<size_t>(got) });
        if (!inflating) {
            if (!deliver(raw.data(), static_cast<size_t>(got)))
                return deliverFailed();
            continue;
        }
        stream.next_in = raw.data();
        stream.avail_in = static_cast<uInt>(got);
        do {
            stream.next_out = plain.data();
            stream.avail_out = static_cast<uInt>(plain.size());
            int result = inflate(&stream, Z_NO_FLUSH);
            if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR)
                return damaged();
            size_t produced = plain.size() - stream.avail_out;
            if (produced && !deliver(plain.data(), produced))
                return deliverFailed();
            if (result == Z_STREAM_END) {
                ended = true;
                break;
            }
        } while (stream.avail_out == 0);
    }
    if (!ended || size != info.size || crc != info.crc)
        return damaged();
    return true;
}

bool ZipReader::test(String* error)
{
    for (size_t index = 0; index < m_entries.size(); ++index) {
        if (m_entries[index].isFolder)
            continue;
        if (!readEntry(
                index, [](std::span<const uint8_t>) { return true; }, error))
            return false;
    }
    return true;
}

uint64_t ZipReader::unpackedSize() const
{
    uint64_t total = 0;
    for (const auto& entry : m_entries)
        total += std::min<uint64_t>(entry.size, UINT64_MAX - total);
    return total;
}

bool ZipReader::extractTo(const String& destination, const Callbacks& callbacks, String* error)
{
    if (!m_archive)
        return failReading(error, format("Archive \"%@\" is not open", { m_path }));
    if (!checkEntries(error))
        return false;
    if (!FileSystem::createDirectory(destination, error))
        return false;
    // A few kilobytes can declare gigabytes: what does not fit is refused before anything is written.
    uint64_t needed = unpackedSize();
    auto available = FileSystem::availableSpace(destination);
    if (!available || needed > *available)
        return failReading(error, format("\"%@\" unpacks to %lld bytes, and %lld are free", { m_path,
            static_cast<int64_t>(std::min<uint64_t>(needed, INT64_MAX)), static_cast<int64_t>(available.value_or(0)) }));
    String root = resolvedRealPath(destination);
    if (root.isNull())
        return failReadingErrno(error, "open", destination);
    std::unordered_set<String> checkedFolders;
    // A folder is made, then resolved: a link that stood in the destination must not lead out of it.
    auto makeFolder = [&](const String& folder) {
        if (checkedFolders.contains(folder))
            return true;
        if (!FileSystem::createDirectory(folder, error))
            return false;
        String resolved = resolvedRealPath(folder);
        if (resolved.isNull() || (resolved != root && !resolved.startsWith(root + "/")))
            return failReading(error, format("\"%@\" lies outside the destination", { folder }));
        checkedFolders.insert(folder);
        return true;
    };

    if (callbacks.willStart)
        callbacks.willStart(m_entries.size());
    // Every folder is made and checked before the first file is written. Archives keep a folder's
    // entries together, so each entry's folder is most often the one before's.
    std::vector<FileJob> files;
    files.reserve(m_entries.size());
    std::u16string relative;
    std::u16string lastRelative;
    String lastFolder;
    for (size_t index = 0; index < m_entries.size(); ++index) {
        const Entry& entry = m_entries[index];
        std::vector<String> components = ZipEntryName::components(entry.name);
        if (components.empty())
            continue;
        size_t folderDepth = entry.isFolder ? components.size() : components.size() - 1;
        relative.clear();
        for (size_t depth = 0; depth < folderDepth; ++depth) {
            relative += u'/';
            relative += components[depth].view();
        }
        if (lastFolder.isNull() || relative != lastRelative) {
            String folder = relative.empty() ? root : root + String(std::u16string_view(relative));
            if (!makeFolder(folder))
                return false;
            lastRelative = relative;
            lastFolder = std::move(folder);
        }
        if (!entry.isFolder)
            files.push_back({ index, Paths::join(lastFolder, components.back()) });
    }
    return writeFiles(files, callbacks, error);
}

bool ZipReader::writeFile(Handle& handle, const FileJob& job, String* error) const
{
    ZipOutputFile output(job.path);
    if (!output)
        return failReadingErrno(error, "write", job.path);
    bool written = true;
    if (!readEntry(
            handle, job.index, [&](std::span<const uint8_t> bytes) { return written = output.write(bytes); }, error))
        return written ? false : failReadingErrno(error, "write", job.path);
    if (!output.close())
        return failReadingErrno(error, "write", job.path);
    return true;
}

// Large archives are written by a few threads, each with its own handle on the archive. An archive that
// names one file twice is written in order, so that the last entry wins as it would alone.
bool ZipReader::writeFiles(const std::vector<FileJob>& files, const Callbacks& callbacks, String* error)
{
    std::unordered_set<String> paths;
    paths.reserve(files.size());
    bool repeats = false;
    for (const auto& job : files)
        repeats = repeats || !paths.insert(job.path).second;
    size_t workers = std::min<size_t>({ maximumExtractThreads, CurrentProcess::usableProcessorCount(),
        files.size() / filesPerExtractThread });
    if (repeats || workers < 2) {
        // A path written again later is reported then, once.
        std::unordered_map<String, size_t> lastWrite;
        if (repeats) {
            for (size_t position = 0; position < files.size(); ++position)
                lastWrite[files[position].path] = position;
        }
        for (size_t position = 0; position < files.size(); ++position) {
            const auto& job = files[position];
            if (!writeFile(m_archive->handle, job, error))
                return false;
            if (callbacks.didWriteFile && (!repeats || lastWrite[job.path] == position))
                callbacks.didWriteFile(job.path);
        }
        return true;
    }

    std::atomic<size_t> next { 0 };
    std::atomic<bool> failed { false };
    std::mutex lock;
    String firstError;
    auto work = [&](Handle& handle) {
        for (size_t position = next++; position < files.size() && !failed; position = next++) {
            String jobError;
            bool ok = writeFile(handle, files[position], &jobError);
            std::lock_guard guard(lock);
            if (!ok) {
                if (!failed.exchange(true))
                    firstError = jobError;
                return;
            }
            if (callbacks.didWriteFile)
                callbacks.didWriteFile(files[position].path);
        }
    };
    std::vector<std::unique_ptr<Handle>> handles;
    for (size_t worker = 1; worker < workers; ++worker) {
        auto handle = std::make_unique<Handle>();
        handle->file = openArchive(m_path, nullptr);
        if (handle->file)
            handles.push_back(std::move(handle));
    }
    {
        std::vector<std::unique_ptr<Thread>> threads;
        for (auto& handle : handles)
            threads.push_back(std::make_unique<Thread>("Unzip", [&work, &handle] { work(*handle); }));
        work(m_archive->handle);
        for (auto& thread : threads)
            thread->join();
    }
    if (failed)
        return failReading(error, firstError);
    return true;
}

} // namespace Orvex
