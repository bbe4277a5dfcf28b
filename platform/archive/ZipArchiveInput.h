#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Orvex {

// One open handle on a ZIP archive's file, from the archive module (archive/ArchiveModule.h): its
// directory as recorded, and each entry's bytes as stored (compressed, and encrypted when they are).
// ZipReader decrypts, inflates and checks them.
class ZipArchiveInput {
public:
    struct Entry {
        // The name's bytes as stored; their encoding is named by `flags`.
        std::string name;
        uint32_t flags { 0 };
        // The archiver's host in the high byte and its version in the low one.
        uint32_t madeBy { 0 };
        uint32_t externalAttributes { 0 };
        uint32_t method { 0 };
        uint32_t crc { 0 };
        uint32_t dosDate { 0 };
        uint64_t compressedSize { 0 };
        uint64_t size { 0 };
        // Where the compressed bytes begin, from the local header; nothing when that cannot be read.
        std::optional<uint64_t> dataStart;
        // Where the entry stands in the directory, for going back to it.
        uint64_t directoryOffset { 0 };
        uint64_t number { 0 };
    };

    ZipArchiveInput() = default;
    ZipArchiveInput(const ZipArchiveInput&) = delete;
    ZipArchiveInput& operator=(const ZipArchiveInput&) = delete;
    virtual ~ZipArchiveInput() = default;

    // Every entry in the directory's order; nothing when the directory is damaged.
    virtual std::optional<std::vector<Entry>> readDirectory() = 0;
    // Makes the entry the current one; false when the directory is damaged there.
    virtual bool goToEntry(const Entry&) = 0;
    // Starts reading the current entry's stored bytes.
    virtual bool openEntry() = 0;
    // Bytes read into the buffer, 0 at the end of the entry, negative when the archive cannot be read.
    virtual int readEntry(uint8_t* buffer, size_t length) = 0;
    virtual void closeEntry() = 0;
};

} // namespace Orvex
