// The archive module: the one place that speaks to minizip (archive/ArchiveModule.h).
#include "archive/ArchiveModule.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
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

voidpf ZCALLBACK openBufferedArchive(voidpf, const void* path, int mode)
{
    if ((mode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) != ZLIB_FILEFUNC_MODE_READ)
        return nullptr;
    auto archive = std::make_unique<BufferedArchive>();
    archive->fd = ::open(static_cast<const char*>(path), O_RDONLY | O_CLOEXEC);
    struct stat info { };
    if (archive->fd < 0 || ::fstat(archive->fd, &info) != 0)
        return nullptr;
    archive->size = static_cast<uint64_t>(info.st_size);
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

class MinizipInput final : public ZipArchiveInput {
public:
    explicit MinizipInput(unzFile file) : m_file(file) { }
    ~MinizipInput() override { unzClose(m_file); }

    std::optional<std::vector<Entry>> readDirectory() override
    {
        std::vector<Entry> entries;
        std::vector<char> name(65536);
        int status = unzGoToFirstFile(m_file);
        while (status == UNZ_OK) {
            unz_file_info64 info {};
            unz64_file_pos position {};
            if (unzGetCurrentFileInfo64(m_file, &info, name.data(), name.size(), nullptr, 0, nullptr, 0) != UNZ_OK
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
            // Where the entry's bytes begin is known once its local header is read; the entry is current
            // here, so no second walk over the directory is needed for it.
            if (openEntry()) {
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
        unz64_file_pos position { entry.directoryOffset, entry.number };
        return unzGoToFilePos64(m_file, &position) == UNZ_OK;
    }

    bool openEntry() override
    {
        int method = 0;
        int level = 0;
        return unzOpenCurrentFile2(m_file, &method, &level, 1) == UNZ_OK;
    }

    int readEntry(uint8_t* buffer, size_t length) override
    {
        return unzReadCurrentFile(m_file, buffer, static_cast<unsigned>(length));
    }

    void closeEntry() override { unzCloseCurrentFile(m_file); }

private:
    unzFile m_file;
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
    unzFile file = unzOpen2_64(path.c_str(), &functions);
    if (!file)
        return nullptr;
    return std::make_unique<MinizipInput>(file);
}

std::unique_ptr<ZipArchiveOutput> createZipArchive(const std::string& path)
{
    zipFile file = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    if (!file)
        return nullptr;
    return std::make_unique<MinizipOutput>(file);
}

} // namespace

} // namespace Orvex

extern "C" __attribute__((visibility("default"))) const Orvex::ArchiveModule* orvexArchiveModule()
{
    static const Orvex::ArchiveModule module { Orvex::ArchiveModule::description.version, Orvex::openZipArchive,
        Orvex::createZipArchive };
    return &module;
}
