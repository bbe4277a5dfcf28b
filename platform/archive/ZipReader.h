#pragma once

#include "runtime/String.h"
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

namespace Orvex {

// Reads a ZIP archive: stored and deflated entries, in the clear or encrypted with the traditional
// PKWARE cipher. Every entry's size and CRC are checked as it is read.
//
// Unpacking refuses the whole archive, before anything is written, when one entry would leave the
// destination (an absolute name or a ".." component), is a symbolic link, or shares compressed bytes
// with another entry, or when the sizes its entries declare add up to more than the destination's file
// system has free. No entry is written past the size it declares. Files are never written through a
// link that already stands in the destination.
class ZipReader final {
public:
    struct Entry {
        String name;
        uint64_t size { 0 };
        bool isFolder { false };
        bool isEncrypted { false };
        // By the mode an archiver on Unix recorded. Other special files (a pipe zipped from standard
        // input) unpack as plain files, as unzip does.
        bool isSymbolicLink { false };
    };
    struct Callbacks {
        // Once, before the first entry, with the number of entries.
        std::function<void(size_t entryCount)> willStart;
        // After each file was written, with its path, once per path (an archive that names a file twice
        // reports it after its last entry); large archives are written by several threads, and the call
        // comes from the one that wrote the file, one call at a time.
        std::function<void(const String& path)> didWriteFile;
    };

    explicit ZipReader(String archivePath);
    ZipReader(const ZipReader&) = delete;
    ZipReader& operator=(const ZipReader&) = delete;
    ~ZipReader();

    // The password of encrypted entries.
    void setPassword(const String&);

    // Reads the archive's directory; fails for a file that is no ZIP archive.
    bool open(String* error = nullptr);
    const std::vector<Entry>& entries() const { return m_entries; }
    // The bytes every entry declares, added up (at most UINT64_MAX).
    uint64_t unpackedSize() const;

    // The first entry that unpacking would refuse, with the reason; nothing when all are fine.
    bool checkEntries(String* error = nullptr) const;
    // Unpacks every entry below the destination (made when missing); existing files are replaced.
    bool extractTo(const String& destination, const Callbacks& = {}, String* error = nullptr);
    // Reads every entry and checks it, writing nothing.
    bool test(String* error = nullptr);
    // The bytes of one entry.
    bool readEntry(size_t index, const std::function<bool(std::span<const uint8_t>)>& sink, String* error = nullptr);

private:
    struct Archive;
    struct Handle;
    struct FileJob {
        size_t index { 0 };
        String path;
    };
    bool readEntry(Handle&, size_t index, const std::function<bool(std::span<const uint8_t>)>& sink, String* error) const;
    bool writeFile(Handle&, const FileJob&, String* error) const;
    bool writeFiles(const std::vector<FileJob>&, const Callbacks&, String* error);

    std::unique_ptr<Archive> m_archive;
    std::vector<Entry> m_entries;
    String m_path;
    std::string m_password;
};

} // namespace Orvex
