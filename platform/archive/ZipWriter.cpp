#include "archive/ZipWriter.h"

#include "archive/ZipCrypto.h"
#include "archive/ZipEntryName.h"
#include "fs/FileSystem.h"
#include "fs/PathText.h"
#include "runtime/Format.h"
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <optional>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

namespace Orvex {

namespace {

constexpr size_t writerChunkSize = 256 * 1024;
constexpr uLong unixMadeBy = (3 << 8) | 20;
constexpr uLong writerUTF8NameFlag = 0x800;
constexpr uint64_t zip64Threshold = 0xffffffffULL;

bool failWriting(String* error, const String& message)
{
    if (error)
        *error = message;
    return false;
}

bool failWritingErrno(String* error, const char* action, const String& path)
{
    return failWriting(error, format("Unable to %s \"%@\": %s", { String(action), path, String(std::strerror(errno)) }));
}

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
        for (;;) {
            ssize_t got = ::read(m_fd, buffer, length);
            if (got >= 0 || errno != EINTR)
                return got;
        }
    }
    bool rewind() { return ::lseek(m_fd, 0, SEEK_SET) == 0; }

private:
    int m_fd;
};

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

// Names are written in UTF-8; the flag tells readers so when the name is not plain ASCII.
uLong entryNameFlags(const std::string& name)
{
    for (unsigned char character : name) {
        if (character >= 0x80)
            return writerUTF8NameFlag;
    }
    return 0;
}

} // namespace

struct ZipWriter::Archive {
    zipFile file { nullptr };
    std::vector<uint8_t> input = std::vector<uint8_t>(writerChunkSize);
    std::vector<uint8_t> output = std::vector<uint8_t>(writerChunkSize);
};

ZipWriter::ZipWriter(String archivePath) : m_path(std::move(archivePath))
{
}

ZipWriter::~ZipWriter()
{
    if (m_archive && m_archive->file) {
        zipClose(m_archive->file, nullptr);
        ::unlink(m_partialPath.utf8().c_str());
    }
}

void ZipWriter::setPassword(const String& password)
{
    m_password = password.isNull() ? std::string() : password.utf8();
}

bool ZipWriter::open(String* error)
{
    if (m_archive)
        return failWriting(error, format("Archive \"%@\" is already open", { m_path }));
    String folder = PathText::deletingLastPathComponent(m_path);
    if (!folder.isEmpty() && !FileSystem::createDirectory(folder, error))
        return false;
    uint64_t random = 0;
    if (getrandom(&random, sizeof random, 0) != sizeof random)
        random = static_cast<uint64_t>(::getpid()) ^ static_cast<uint64_t>(std::time(nullptr));
    m_partialPath = m_path + format(".partial-%llx", { static_cast<int64_t>(random >> 1) });
    auto archive = std::make_unique<Archive>();
    archive->file = zipOpen64(m_partialPath.utf8().c_str(), APPEND_STATUS_CREATE);
    if (!archive->file)
        return failWritingErrno(error, "create the archive", m_path);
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
    String name = entryName.endsWith("/") ? entryName : entryName + "/";
    if (!ZipEntryName::isSafe(name))
        return failWriting(error, format("Unsafe entry name \"%@\"", { entryName }));
    std::string utf8 = name.utf8();
    zip_fileinfo info = zipFileInfo(std::time(nullptr), S_IFDIR | 0755);
    int status = zipOpenNewFileInZip4_64(m_archive->file, utf8.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, 0, 0, 0,
        -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0, unixMadeBy, entryNameFlags(utf8), 0);
    if (status != ZIP_OK || zipCloseFileInZip(m_archive->file) != ZIP_OK)
        return failWriting(error, format("Unable to add \"%@\" to the archive", { entryName }));
    return true;
}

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

    std::string name = entryName.utf8();
    uLong flags = entryNameFlags(name) | (m_password.empty() ? 0 : 1);
    zip_fileinfo info = zipFileInfo(status.st_mtime, status.st_mode);
    int zip64 = static_cast<uint64_t>(status.st_size) >= zip64Threshold ? 1 : 0;
    if (zipOpenNewFileInZip4_64(m_archive->file, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
            Z_DEFAULT_COMPRESSION, 1, -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0, unixMadeBy, flags,
            zip64)
        != ZIP_OK)
        return failWriting(error, format("Unable to add \"%@\" to the archive", { entryName }));

    std::optional<ZipCrypto> cipher;
    auto writeRaw = [&](uint8_t* bytes, size_t length) {
        if (cipher)
            cipher->encrypt({ bytes, length });
        return zipWriteInFileInZip(m_archive->file, bytes, static_cast<unsigned>(length)) == ZIP_OK;
    };
    if (!m_password.empty()) {
        cipher.emplace(m_password);
        auto header = cipher->makeHeader(static_cast<uint8_t>(crc >> 24));
        // The header is encrypted already; it goes out as it is.
        if (zipWriteInFileInZip(m_archive->file, header.data(), header.size()) != ZIP_OK)
            return failWriting(error, format("Unable to write \"%@\" into the archive", { entryName }));
    }

    z_stream stream {};
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return failWriting(error, String("Unable to start compressing"));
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
        int flush = got == 0 ? Z_FINISH : Z_NO_FLUSH;
        do {
            stream.next_out = output.data();
            stream.avail_out = static_cast<uInt>(output.size());
            int result = deflate(&stream, flush);
            if (result == Z_STREAM_ERROR)
                return failWriting(error, format("Unable to compress \"%@\"", { path }));
            size_t produced = output.size() - stream.avail_out;
            if (produced && !writeRaw(output.data(), produced))
                return failWriting(error, format("Unable to write \"%@\" into the archive", { entryName }));
            if (result == Z_STREAM_END)
                finished = true;
        } while (stream.avail_out == 0 && !finished);
    }
    if (!m_password.empty() && plainCRC != crc)
        return failWriting(error, format("\"%@\" changed while it was added to the archive", { path }));
    if (zipCloseFileInZipRaw64(m_archive->file, size, plainCRC) != ZIP_OK)
        return failWriting(error, format("Unable to write \"%@\" into the archive", { entryName }));
    return true;
}

bool ZipWriter::addFiles(
    const std::vector<String>& files, const String& baseFolder, const Progress& progress, String* error)
{
    String base = baseFolder.endsWith("/") ? baseFolder : baseFolder + "/";
    size_t done = 0;
    for (const auto& file : files) {
        if (!file.startsWith(base))
            return failWriting(error, format("\"%@\" is not inside \"%@\"", { file, baseFolder }));
        if (!addFile(file, file.substring(base.length()), error))
            return false;
        if (progress)
            progress(++done, files.size());
    }
    return true;
}

bool ZipWriter::close(String* error)
{
    if (!m_archive)
        return failWriting(error, format("Archive \"%@\" is not open", { m_path }));
    zipFile file = std::exchange(m_archive->file, nullptr);
    m_archive.reset();
    std::string partial = m_partialPath.utf8();
    if (zipClose(file, nullptr) != ZIP_OK) {
        ::unlink(partial.c_str());
        return failWriting(error, format("Unable to finish the archive \"%@\"", { m_path }));
    }
    if (::rename(partial.c_str(), m_path.utf8().c_str()) != 0) {
        bool result = failWritingErrno(error, "write", m_path);
        ::unlink(partial.c_str());
        return result;
    }
    return true;
}

bool ZipWriter::zipFolder(
    const String& archivePath, const String& folder, const String& password, const Progress& progress, String* error)
{
    auto entries = FileSystem::subpathsOfDirectory(folder, error);
    if (!entries)
        return false;
    std::vector<String> files;
    std::vector<String> emptyFolders;
    for (size_t index = 0; index < entries->size(); ++index) {
        const String& relative = (*entries)[index];
        String path = folder.endsWith("/") ? folder + relative : folder + "/" + relative;
        struct stat status { };
        if (::lstat(path.utf8().c_str(), &status) != 0)
            return failWritingErrno(error, "read", path);
        if (S_ISREG(status.st_mode))
            files.push_back(relative);
        else if (S_ISDIR(status.st_mode)) {
            bool hasChildren = index + 1 < entries->size() && (*entries)[index + 1].startsWith(relative + "/");
            if (!hasChildren)
                emptyFolders.push_back(relative);
        }
    }
    ZipWriter writer(archivePath);
    writer.setPassword(password);
    if (!writer.open(error))
        return false;
    size_t done = 0;
    for (const auto& relative : files) {
        String path = folder.endsWith("/") ? folder + relative : folder + "/" + relative;
        if (!writer.addFile(path, relative, error))
            return false;
        if (progress)
            progress(++done, files.size());
    }
    for (const auto& relative : emptyFolders) {
        if (!writer.addFolderEntry(relative, error))
            return false;
    }
    return writer.close(error);
}

} // namespace Orvex
