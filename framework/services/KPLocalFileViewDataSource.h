#pragma once

#include "services/KPFileViewDataSource.h"

// A folder tree of the file system under a root path, for the file browser. File texts are absolute
// paths; lists are never asynchronous. Renames and deletes stay inside the root: a path that leaves it
// (through "..", or a link that points outside) is refused.
class KPLocalFileViewDataSource final : public KPFileViewDataSource {
    ORVEX_OBJECT(KPLocalFileViewDataSource, KPFileViewDataSource)
public:
    KPLocalFileViewDataSource() = default;
    explicit KPLocalFileViewDataSource(Orvex::String rootPath);
    static Orvex::RefPtr<KPLocalFileViewDataSource> sourceWithRootPath(const Orvex::String& rootPath);

    // The order both built-in sources list in. By date: newest first, equal dates by name. By name:
    // folders first, then by last path component, case-sensitively. Each file's folder flag and date
    // are asked of the source once.
    static std::vector<Orvex::String> sortedFiles(
        std::vector<Orvex::String> files, KPFileViewDataSource&, bool sortByDate);

    Orvex::String rootPath() const override { return m_rootPath; }
    bool sortByDate() const { return m_sortByDate; }
    void setSortByDate(bool flag) { m_sortByDate = flag; }

    bool isFolder(const Orvex::String&) override;
    int64_t fileSize(const Orvex::String&) override;
    std::optional<Orvex::Date> fileDate(const Orvex::String&) override;
    std::vector<Orvex::String> list(const Orvex::String& folder, bool& async) override;
    Orvex::RefPtr<Orvex::Image> thumbnail(const Orvex::String&) override;
    bool isPreviewAvailable(const Orvex::String&) override { return true; }
    bool canDeleteFiles() override { return true; }
    bool canDeleteFile(const Orvex::String&) override { return true; }
    void deleteFile(const Orvex::String&) override;
    bool canRenameFiles() override { return true; }
    bool canRenameFile(const Orvex::String&) override { return true; }
    // The path of the new name with the old extension in the same folder; null (logged) when the name
    // is unusable, the path lies outside the root, or the move failed.
    Orvex::String renameFile(const Orvex::String&, const Orvex::String& newName) override;

private:
    // Whether the path, with links and ".." resolved, lies strictly inside the root.
    bool isInsideRoot(const Orvex::String& path) const;

    Orvex::String m_rootPath;
    bool m_sortByDate { false };
};
