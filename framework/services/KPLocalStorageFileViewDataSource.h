#pragma once

#include "services/KPFileViewDataSource.h"

// The flat local storage for the file browser. File texts are the storage's names; lists are never
// asynchronous. There is no bulk delete.
class KPLocalStorageFileViewDataSource final : public KPFileViewDataSource {
    ORVEX_OBJECT(KPLocalStorageFileViewDataSource, KPFileViewDataSource)
public:
    KPLocalStorageFileViewDataSource() = default;

    // Comma-separated LIKE patterns that listed names must match, case ignored; empty: every name.
    const Orvex::String& filter() const { return m_filter; }
    void setFilter(const Orvex::String& filter) { m_filter = filter; }
    bool sortByDate() const { return m_sortByDate; }
    void setSortByDate(bool flag) { m_sortByDate = flag; }
    Orvex::String rootPath() const override { return {}; }

    bool isFolder(const Orvex::String&) override;
    int64_t fileSize(const Orvex::String&) override;
    std::optional<Orvex::Date> fileDate(const Orvex::String&) override;
    std::vector<Orvex::String> list(const Orvex::String& folder, bool& async) override;
    Orvex::RefPtr<Orvex::Image> thumbnail(const Orvex::String&) override;
    bool isPreviewAvailable(const Orvex::String&) override { return true; }
    Orvex::RefPtr<Orvex::URL> previewURL(const Orvex::String&) override;
    bool canDeleteFile(const Orvex::String&) override;
    void deleteFile(const Orvex::String&) override;
    bool canRenameFiles() override { return true; }
    bool canRenameFile(const Orvex::String&) override { return true; }
    Orvex::String renameFile(const Orvex::String&, const Orvex::String& newName) override;

private:
    Orvex::String m_filter;
    bool m_sortByDate { false };
};
