#pragma once

#include "archive/ZipArchiveInput.h"
#include "archive/ZipArchiveOutput.h"
#include "modules/ModuleLoader.h"
#include <memory>

namespace Orvex {

// What the archive module (minizip) offers; see modules/ModuleLoader.h.
struct ArchiveModule {
    static constexpr ModuleLoader::Description description { "liborvex-archive.so", "orvexArchiveModule", 1,
        "ZIP archives" };

    int version { 0 };
    // The archive at the path opened for reading; null when it cannot be opened or is no ZIP archive.
    std::unique_ptr<ZipArchiveInput> (*openArchive)(const std::string& path) { nullptr };
    // A new archive at the path; null with errno when the file cannot be made.
    std::unique_ptr<ZipArchiveOutput> (*createArchive)(const std::string& path) { nullptr };
};

} // namespace Orvex
