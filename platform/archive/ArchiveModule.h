#pragma once

#include "archive/ZipArchiveInput.h"
#include "archive/ZipArchiveOutput.h"
#include "modules/ModuleLoader.h"
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace Orvex {

// What the archive module (minizip, with libdeflate for whole entries) offers; see modules/ModuleLoader.h.
struct ArchiveModule {
    static constexpr ModuleLoader::Description description { "liborvex-archive.so", "orvexArchiveModule", 2,
        "ZIP archives" };

    int version { 0 };
    // The archive at the path opened for reading; null when it cannot be opened or is no ZIP archive.
    std::unique_ptr<ZipArchiveInput> (*openArchive)(const std::string& path) { nullptr };
    // A new archive at the path; null with errno when the file cannot be made.
    std::unique_ptr<ZipArchiveOutput> (*createArchive)(const std::string& path) { nullptr };

    // Whole entries held in memory, as raw DEFLATE streams (no header), at the level of zlib's default.
    // The most bytes `compress` may need for `length` bytes.
    size_t (*compressBound)(size_t length) { nullptr };
    // Compresses `plain` into `compressed`; answers the length written, 0 when it does not fit.
    size_t (*compress)(std::span<const uint8_t> plain, std::span<uint8_t> compressed) { nullptr };
    // Decompresses `compressed` into `plain`, which it must fill exactly; false for a damaged stream or
    // one of another length.
    bool (*decompress)(std::span<const uint8_t> compressed, std::span<uint8_t> plain) { nullptr };
    // The CRC-32 of ZIP archives over `bytes`, continuing from `crc` (0 to start).
    uint32_t (*crc32)(uint32_t crc, std::span<const uint8_t> bytes) { nullptr };
};

} // namespace Orvex
