#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace Orvex {

// A ZIP archive being written, from the archive module (archive/ArchiveModule.h). ZipWriter compresses
// and encrypts the bytes itself, so a file's entry takes them as they are stored. Destroying an archive
// that was not closed leaves its file unfinished.
class ZipArchiveOutput {
public:
    struct EntryHeader {
        // UTF-8.
        std::string name;
        int64_t modified { 0 };
        // The Unix mode, type included.
        unsigned mode { 0 };
        uint32_t flags { 0 };
        // Deflated bytes given as stored, with their size and CRC at the close; else an empty stored entry
        // (a folder).
        bool raw { false };
        bool zip64 { false };
    };

    ZipArchiveOutput() = default;
    ZipArchiveOutput(const ZipArchiveOutput&) = delete;
    ZipArchiveOutput& operator=(const ZipArchiveOutput&) = delete;
    virtual ~ZipArchiveOutput() = default;

    virtual bool openEntry(const EntryHeader&) = 0;
    virtual bool write(std::span<const uint8_t>) = 0;
    // Closes a raw entry with its uncompressed size and CRC; an empty entry with zeros.
    virtual bool closeEntry(uint64_t size, uint32_t crc) = 0;
    // Writes the directory and closes the file.
    virtual bool close() = 0;
};

} // namespace Orvex
