#pragma once

#include "runtime/String.h"
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace Orvex {

// Writes a ZIP archive: every entry deflated, names in UTF-8, Unix modes and modification times kept.
// With a password the entries are encrypted with the traditional PKWARE cipher, which every unzip tool
// reads. The archive is written beside its path and moved there by a successful close, so a failed or
// abandoned archive never stands under the name.
class ZipWriter final {
public:
    // Files done so far and the total, after each file.
    using Progress = std::function<void(size_t done, size_t total)>;

    explicit ZipWriter(String archivePath);
    ZipWriter(const ZipWriter&) = delete;
    ZipWriter& operator=(const ZipWriter&) = delete;
    // Abandons an archive that was not closed.
    ~ZipWriter();

    // Encrypts the entries added afterwards; null or empty adds them in the clear.
    void setPassword(const String&);

    bool open(String* error = nullptr);
    // Adds a file under its last path component, or under the entry name ("a/b.txt"; a name ending in
    // "/" with no file adds a folder).
    bool addFile(const String& path, String* error = nullptr);
    bool addFile(const String& path, const String& entryName, String* error = nullptr);
    bool addFolderEntry(const String& entryName, String* error = nullptr);
    // Adds each file under its path relative to the base folder; a file outside it is an error. Many
    // small files are compressed on several threads and appended in the order given.
    bool addFiles(
        const std::vector<String>& files, const String& baseFolder, const Progress& = {}, String* error = nullptr);
    // Finishes the archive and moves it to its path.
    bool close(String* error = nullptr);

    // A whole folder, files and empty folders, under paths relative to it.
    static bool zipFolder(const String& archivePath, const String& folder, const String& password = {},
        const Progress& = {}, String* error = nullptr);

private:
    struct Archive;
    struct CompressedFile;
    class Compressor;
    bool openEntry(const std::string& name, int64_t modified, unsigned mode, uint64_t size, String* error);
    bool appendCompressed(const String& entryName, const CompressedFile&, String* error);

    std::unique_ptr<Archive> m_archive;
    String m_path;
    String m_partialPath;
    std::string m_password;
};

} // namespace Orvex
