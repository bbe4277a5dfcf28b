// The archive module: the one place that speaks to minizip and libdeflate (archive/ArchiveModule.h).
#include "archive/ArchiveModule.h"

#include <algorithm>
#include <climits>
#include <optional>
#include <span>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <libdeflate.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <unzip.h>
#include <vector>
#include <zip.h>

namespace Orvex {

namespace {

// The archive read through buffers with positioned reads: minizip seeks before nearly every read, and
// through stdio each seek and each small read is a call into the kernel. Reading an entry goes back and
// forth between the central directory, at the end, and the entry's own header and data, so two windows
// are kept, one for each, and a refill replaces the one used least recently.
struct BufferedArchive {
    static constexpr size_t capacity = 64 * 1024;
    struct Window {
        std::vector<uint8_t> bytes = std::vector<uint8_t>(capacity);
        uint64_t start { 0 };
        size_t length { 0 };
        bool holds(uint64_t offset) const { return offset >= start && offset < start + length; }
    };
    int fd { -1 };
    uint64_t size { 0 };
    uint64_t position { 0 };
    Window windows[2];
    size_t recent { 0 };
    bool failed { false };

    ~BufferedArchive()
    {
        if (fd >= 0)
            ::close(fd);
    }

    // Fills the caller's bytes from the windows, refilling one from the file; a read as large as a
    // window goes to the caller directly.
    size_t read(uint8_t* target, size_t length)
    {
        // minizip reads the directory and the local headers a field, often a byte, at a time.
        if (const Window& window = windows[recent]; position >= window.start && length <= window.length
            && position - window.start <= window.length - length) {
            const uint8_t* from = window.bytes.data() + (position - window.start);
            if (length <= 8) {
                for (size_t index = 0; index < length; ++index)
                    target[index] = from[index];
            } else {
                std::memcpy(target, from, length);
            }
            position += length;
            return length;
        }
        size_t done = 0;
        while (done < length) {
            Window* window = windows[recent].holds(position) ? &windows[recent]
                : windows[1 - recent].holds(position)        ? &windows[1 - recent]
                                                             : nullptr;
            if (window) {
                recent = static_cast<size_t>(window - windows);
                size_t offset = static_cast<size_t>(position - window->start);
                size_t count = std::min(length - done, window->length - offset);
                std::memcpy(target + done, window->bytes.data() + offset, count);
                done += count;
                position += count;
                continue;
            }
            bool direct = length - done >= capacity;
            Window& refilled = windows[1 - recent];
            uint8_t* into = direct ? target + done : refilled.bytes.data();
            ssize_t got = ::pread(fd, into, direct ? length - done : capacity, static_cast<off_t>(position));
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                failed = true;
            if (got <= 0)
                break;
            if (direct) {
                done += static_cast<size_t>(got);
                position += static_cast<uint64_t>(got);
            } else {
                refilled.start = position;
                refilled.length = static_cast<size_t>(got);
                recent = 1 - recent;
            }
        }
        return done;
    }
};

// Where the archive that minizip opens is told to its reader, which reads entries' stored bytes
// through the same buffers.
struct OpenedArchive {
    BufferedArchive* archive { nullptr };
};

voidpf ZCALLBACK openBufferedArchive(voidpf opaque, const void* path, int mode)
{
    if ((mode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) != ZLIB_FILEFUNC_MODE_READ)
        return nullptr;
    auto archive = std::make_unique<BufferedArchive>();
    archive->fd = ::open(static_cast<const char*>(path), O_RDONLY | O_CLOEXEC);
    struct stat info { };
    if (archive->fd < 0 || ::fstat(archive->fd, &info) != 0)
        return nullptr;
    archive->size = static_cast<uint64_t>(info.st_size);
    if (opaque)
        static_cast<OpenedArchive*>(opaque)->archive = archive.get();
    // minizip owns the handle until it closes it.
    return archive.release();
}

uLong ZCALLBACK readBufferedArchive(voidpf, voidpf stream, void* buffer, uLong length)
{
    return static_cast<uLong>(static_cast<BufferedArchive*>(stream)->read(static_cast<uint8_t*>(buffer), length));
}

uLong ZCALLBACK writeBufferedArchive(voidpf, voidpf, const void*, uLong)
{
    return 0;
}

ZPOS64_T ZCALLBACK tellBufferedArchive(voidpf, voidpf stream)
{
    return static_cast<BufferedArchive*>(stream)->position;
}

long ZCALLBACK seekBufferedArchive(voidpf, voidpf stream, ZPOS64_T offset, int origin)
{
    auto* archive = static_cast<BufferedArchive*>(stream);
    switch (origin) {
    case ZLIB_FILEFUNC_SEEK_SET:
        archive->position = offset;
        return 0;
    case ZLIB_FILEFUNC_SEEK_CUR:
        archive->position += offset;
        return 0;
    case ZLIB_FILEFUNC_SEEK_END:
        archive->position = archive->size + offset;
        return 0;
    default:
        return -1;
    }
}

int ZCALLBACK closeBufferedArchive(voidpf, voidpf stream)
{
    std::unique_ptr<BufferedArchive> archive(static_cast<BufferedArchive*>(stream));
    return 0;
}

int ZCALLBACK failedBufferedArchive(voidpf, voidpf stream)
{
    return static_cast<BufferedArchive*>(stream)->failed ? 1 : 0;
}

zip_fileinfo zipFileInfo(time_t modified, mode_t mode)
{
    zip_fileinfo info {};
    struct tm local { };
    localtime_r(&modified, &local);
    if (local.tm_year < 80) {
        local = {};
        local.tm_year = 80;
        local.tm_mday = 1;
    }
    info.tmz_date.tm_sec = static_cast<uInt>(local.tm_sec);
    info.tmz_date.tm_min = static_cast<uInt>(local.tm_min);
    info.tmz_date.tm_hour = static_cast<uInt>(local.tm_hour);
    info.tmz_date.tm_mday = static_cast<uInt>(local.tm_mday);
    info.tmz_date.tm_mon = static_cast<uInt>(local.tm_mon);
    info.tmz_date.tm_year = static_cast<uInt>(local.tm_year + 1900);
    info.external_fa = static_cast<uLong>(mode & 0xffff) << 16;
    if (S_ISDIR(mode))
        info.external_fa |= 0x10;
    return info;
}

// Reads little-endian numbers of a ZIP record.
uint64_t zipNumber(const uint8_t* bytes, size_t width)
{
    uint64_t value = 0;
    for (size_t index = width; index-- > 0;)
        value = (value << 8) | bytes[index];
    return value;
}

constexpr uint64_t zip32Placeholder = 0xFFFFFFFF;

bool hasZip64Field(std::span<const uint8_t> extra)
{
    for (size_t at = 0; at + 4 <= extra.size(); at += 4 + zipNumber(&extra[at + 2], 2)) {
        if (zipNumber(&extra[at], 2) == 0x0001)
            return true;
    }
    return false;
}

// The values of a directory record's ZIP64 field (header 0x0001) that stand for its 32-bit fields
// holding 0xFFFFFFFF, in the order the format gives: size, compressed size, local header offset.
struct Zip64Values {
    std::optional<uint64_t> size;
    std::optional<uint64_t> compressedSize;
    std::optional<uint64_t> headerOffset;
};

Zip64Values zip64Values(std::span<const uint8_t> extra, bool sizeWide, bool compressedWide, bool offsetWide)
{
    Zip64Values values;
    for (size_t at = 0; at + 4 <= extra.size();) {
        auto id = zipNumber(&extra[at], 2);
        size_t length = zipNumber(&extra[at + 2], 2);
        if (at + 4 + length > extra.size())
            break;
        if (id == 0x0001) {
            std::span<const uint8_t> field = extra.subspan(at + 4, length);
            size_t read = 0;
            auto next = [&](bool wide, std::optional<uint64_t>& into) {
                if (wide && read + 8 <= field.size()) {
                    into = zipNumber(&field[read], 8);
                    read += 8;
                }
            };
            next(sizeWide, values.size);
            next(compressedWide, values.compressedSize);
            next(offsetWide, values.headerOffset);
            break;
        }
        at += 4 + length;
    }
    return values;
}

// minizip reads the directory; the ZIP64 sizes and offset that it leaves at their 32-bit placeholders
// (as libminizip 1.1 does on 64-bit systems) are read from the record's ZIP64 field here. Reading the
// directory opens every entry once, which checks its local header against its record and finds where
// its stored bytes begin; an entry is then read from there directly, without going back through
// minizip's directory walk, its second check of the header and its copy of the bytes.
class MinizipInput final : public ZipArchiveInput {
public:
    MinizipInput(unzFile file, std::string path, std::unique_ptr<OpenedArchive> opened)
        : m_file(file)
        , m_path(std::move(path))
        , m_opened(std::move(opened))
    {
    }
    ~MinizipInput() override
    {
        unzClose(m_file);
        if (m_fd >= 0)
            ::close(m_fd);
    }

    std::optional<std::vector<Entry>> readDirectory() override
    {
        std::vector<Entry> entries;
        std::vector<char> name(65536);
        std::vector<uint8_t> extra(65536);
        m_direct = false;
        int status = unzGoToFirstFile(m_file);
        while (status == UNZ_OK) {
            unz_file_info64 info {};
            unz64_file_pos position {};
            if (unzGetCurrentFileInfo64(m_file, &info, name.data(), name.size(), extra.data(), extra.size(), nullptr, 0) != UNZ_OK
                || unzGetFilePos64(m_file, &position) != UNZ_OK)
                return std::nullopt;
            Entry entry;
            entry.name.assign(name.data(), std::min<size_t>(info.size_filename, name.size()));
            entry.flags = static_cast<uint32_t>(info.flag);
            entry.madeBy = static_cast<uint32_t>(info.version);
            entry.externalAttributes = static_cast<uint32_t>(info.external_fa);
            entry.method = static_cast<uint32_t>(info.compression_method);
            entry.crc = static_cast<uint32_t>(info.crc);
            entry.dosDate = static_cast<uint32_t>(info.dosDate);
            entry.compressedSize = info.compressed_size;
            entry.size = info.uncompressed_size;
            entry.directoryOffset = position.pos_in_zip_directory;
            entry.number = position.num_of_file;
            std::span<const uint8_t> extraField(extra.data(), std::min<size_t>(info.size_file_extra, extra.size()));
            if (hasZip64Field(extraField)) {
                auto headerOffset = directoryHeaderOffset(position.pos_in_zip_directory);
                if (!headerOffset)
                    return std::nullopt;
                Zip64Values wide = zip64Values(extraField, info.uncompressed_size == zip32Placeholder,
                    info.compressed_size == zip32Placeholder, *headerOffset == zip32Placeholder);
                entry.size = wide.size.value_or(entry.size);
                entry.compressedSize = wide.compressedSize.value_or(entry.compressedSize);
                if (wide.compressedSize || wide.headerOffset) {
                    auto dataStart = localDataStart(wide.headerOffset.value_or(*headerOffset));
                    if (!dataStart)
                        return std::nullopt;
                    entry.dataStart = dataStart;
                }
            }
            // Where the entry's bytes begin is known once its local header is read; the entry is current
            // here, so no second walk over the directory is needed for it.
            if (!entry.dataStart && openEntry()) {
                entry.dataStart = unzGetCurrentFileZStreamPos64(m_file);
                closeEntry();
            }
            entries.push_back(std::move(entry));
            status = unzGoToNextFile(m_file);
        }
        if (status != UNZ_END_OF_LIST_OF_FILE)
            return std::nullopt;
        return entries;
    }

    bool goToEntry(const Entry& entry) override
    {
        if (entry.dataStart) {
            m_direct = true;
            m_range = { *entry.dataStart, entry.compressedSize };
            return true;
        }
        // An entry whose local header did not check out is left to minizip, which refuses it again.
        m_direct = false;
        unz64_file_pos position { entry.directoryOffset, entry.number };
        return unzGoToFilePos64(m_file, &position) == UNZ_OK;
    }

    bool openEntry() override
    {
        if (m_direct) {
            m_position = m_range.start;
            m_left = m_range.length;
            return true;
        }
        int method = 0;
        int level = 0;
        return unzOpenCurrentFile2(m_file, &method, &level, 1) == UNZ_OK;
    }

    int readEntry(uint8_t* buffer, size_t length) override
    {
        if (!m_direct)
            return unzReadCurrentFile(m_file, buffer, static_cast<unsigned>(length));
        size_t wanted = static_cast<size_t>(std::min<uint64_t>({ length, m_left, uint64_t(INT_MAX) }));
        if (!wanted)
            return 0;
        // The archive minizip reads is always the buffered one that openZipArchive had it open.
        BufferedArchive& archive = *m_opened->archive;
        archive.position = m_position;
        size_t got = archive.read(buffer, wanted);
        if (!got)
            return -1;
        m_position += got;
        m_left -= got;
        return static_cast<int>(got);
    }

    void closeEntry() override
    {
        if (!m_direct)
            unzCloseCurrentFile(m_file);
    }

private:
    struct DirectRange {
        uint64_t start { 0 };
        uint64_t length { 0 };
    };

    int descriptor()
    {
        if (m_fd < 0)
            m_fd = ::open(m_path.c_str(), O_RDONLY | O_CLOEXEC);
        return m_fd;
    }

    bool readAt(uint64_t offset, uint8_t* bytes, size_t length)
    {
        if (descriptor() < 0)
            return false;
        size_t done = 0;
        while (done < length) {
            ssize_t got = ::pread(m_fd, bytes + done, length - done, static_cast<off_t>(offset + done));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                return false;
            done += static_cast<size_t>(got);
        }
        return true;
    }

    // The 32-bit local header offset of the directory record at the position.
    std::optional<uint64_t> directoryHeaderOffset(uint64_t recordPosition)
    {
        uint8_t record[46];
        if (!readAt(recordPosition, record, sizeof record) || zipNumber(record, 4) != 0x02014b50)
            return std::nullopt;
        return zipNumber(record + 42, 4);
    }

    // Where the stored bytes begin after the local header at the offset.
    std::optional<uint64_t> localDataStart(uint64_t headerOffset)
    {
        uint8_t header[30];
        if (!readAt(headerOffset, header, sizeof header) || zipNumber(header, 4) != 0x04034b50)
            return std::nullopt;
        return headerOffset + sizeof header + zipNumber(header + 26, 2) + zipNumber(header + 28, 2);
    }

    unzFile m_file;
    std::string m_path;
    // Lives as long as minizip's handle, whose reader it names.
    std::unique_ptr<OpenedArchive> m_opened;
    int m_fd { -1 };
    bool m_direct { false };
    DirectRange m_range;
    uint64_t m_position { 0 };
    uint64_t m_left { 0 };
};

class MinizipOutput final : public ZipArchiveOutput {
public:
    explicit MinizipOutput(zipFile file) : m_file(file) { }
    ~MinizipOutput() override
    {
        if (m_file)
            zipClose(m_file, nullptr);
    }

    bool openEntry(const EntryHeader& header) override
    {
        zip_fileinfo info = zipFileInfo(static_cast<time_t>(header.modified), static_cast<mode_t>(header.mode));
        m_raw = header.raw;
        return zipOpenNewFileInZip4_64(m_file, header.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                   header.raw ? Z_DEFLATED : 0, header.raw ? Z_DEFAULT_COMPRESSION : 0, header.raw ? 1 : 0, -MAX_WBITS,
                   DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0, static_cast<uLong>(madeByUnix), header.flags,
                   header.zip64 ? 1 : 0)
            == ZIP_OK;
    }

    bool write(std::span<const uint8_t> bytes) override
    {
        return zipWriteInFileInZip(m_file, bytes.data(), static_cast<unsigned>(bytes.size())) == ZIP_OK;
    }

    bool closeEntry(uint64_t size, uint32_t crc) override
    {
        if (!m_raw)
            return zipCloseFileInZip(m_file) == ZIP_OK;
        return zipCloseFileInZipRaw64(m_file, size, crc) == ZIP_OK;
    }

    bool close() override { return zipClose(std::exchange(m_file, nullptr), nullptr) == ZIP_OK; }

private:
    // Unix, and the version of the format the entries need (2.0).
    static constexpr unsigned madeByUnix = (3 << 8) | 20;
    zipFile m_file;
    bool m_raw { false };
};

std::unique_ptr<ZipArchiveInput> openZipArchive(const std::string& path)
{
    zlib_filefunc64_def functions {};
    functions.zopen64_file = openBufferedArchive;
    functions.zread_file = readBufferedArchive;
    functions.zwrite_file = writeBufferedArchive;
    functions.ztell64_file = tellBufferedArchive;
    functions.zseek64_file = seekBufferedArchive;
    functions.zclose_file = closeBufferedArchive;
    functions.zerror_file = failedBufferedArchive;
    auto opened = std::make_unique<OpenedArchive>();
    functions.opaque = opened.get();
    unzFile file = unzOpen2_64(path.c_str(), &functions);
    if (!file)
        return nullptr;
    return std::make_unique<MinizipInput>(file, path, std::move(opened));
}

std::unique_ptr<ZipArchiveOutput> createZipArchive(const std::string& path)
{
    zipFile file = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    if (!file)
        return nullptr;
    return std::make_unique<MinizipOutput>(file);
}

// libdeflate's level 6 matches zlib's default, which `zip` uses too, in size, at about twice the pace.
constexpr int compressionLevel = 6;

struct CompressorFree {
    void operator()(libdeflate_compressor* compressor) const { libdeflate_free_compressor(compressor); }
};
struct DecompressorFree {
    void operator()(libdeflate_decompressor* decompressor) const { libdeflate_free_decompressor(decompressor); }
};

// Each thread keeps its own: they hold their tables between entries and are not shared.
libdeflate_compressor* threadCompressor()
{
    thread_local std::unique_ptr<libdeflate_compressor, CompressorFree> compressor(libdeflate_alloc_compressor(compressionLevel));
    return compressor.get();
}

libdeflate_decompressor* threadDecompressor()
{
    thread_local std::unique_ptr<libdeflate_decompressor, DecompressorFree> decompressor(libdeflate_alloc_decompressor());
    return decompressor.get();
}

size_t deflateBound(size_t length)
{
    return libdeflate_deflate_compress_bound(nullptr, length);
}

size_t deflateWhole(std::span<const uint8_t> plain, std::span<uint8_t> compressed)
{
    libdeflate_compressor* compressor = threadCompressor();
    if (!compressor)
        return 0;
    return libdeflate_deflate_compress(compressor, plain.data(), plain.size(), compressed.data(), compressed.size());
}

bool inflateWhole(std::span<const uint8_t> compressed, std::span<uint8_t> plain)
{
    libdeflate_decompressor* decompressor = threadDecompressor();
    return decompressor
        && libdeflate_deflate_decompress(decompressor, compressed.data(), compressed.size(), plain.data(), plain.size(), nullptr)
        == LIBDEFLATE_SUCCESS;
}

uint32_t zipCRC32(uint32_t crc, std::span<const uint8_t> bytes)
{
    return libdeflate_crc32(crc, bytes.data(), bytes.size());
}

} // namespace

} // namespace Orvex

extern "C" __attribute__((visibility("default"))) const Orvex::ArchiveModule* orvexArchiveModule()
{
    static const Orvex::ArchiveModule module { Orvex::ArchiveModule::description.version, Orvex::openZipArchive,
        Orvex::createZipArchive, Orvex::deflateBound, Orvex::deflateWhole, Orvex::inflateWhole, Orvex::zipCRC32 };
    return &module;
}
