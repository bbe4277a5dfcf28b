#pragma once

#include "runtime/Date.h"
#include "runtime/Object.h"
#include <optional>
#include <vector>

namespace Orvex {
class Image;
class URL;
} // namespace Orvex

class KPFileViewDataSource;

// What a file source tells the browser level that lists from it. `dataChanged` may come from any thread.
class KPFileViewDataSourceDelegate {
public:
    virtual ~KPFileViewDataSourceDelegate() = default;
    // The folder whose list is complete now; null ends a wait without a folder.
    virtual void dataChanged(const Orvex::String& folder) = 0;
    virtual void fileViewDataSourceFinished(KPFileViewDataSource&) { }
};

// Where the file browser gets its files. A file is addressed by a text (a path, a name or a reference,
// as the source decides); every text that `list` answers is given back as it is. The optional
// operations answer what the browser assumes of a source that does not offer them.
class KPFileViewDataSource : public Orvex::Object {
    ORVEX_OBJECT(KPFileViewDataSource, Orvex::Object)
public:
    virtual bool isFolder(const Orvex::String& file) = 0;
    virtual int64_t fileSize(const Orvex::String& file) = 0;
    // The file texts of the folder (null: the root). `async` is set when the list is not complete yet;
    // the source then calls `dataChanged` with the folder once it is, or with null to end the wait.
    virtual std::vector<Orvex::String> list(const Orvex::String& folder, bool& async) = 0;

    bool listFoldersOnly() const { return m_listFoldersOnly; }
    void setListFoldersOnly(bool flag) { m_listFoldersOnly = flag; }
    const Orvex::String& rootPathTitle() const { return m_rootPathTitle; }
    void setRootPathTitle(const Orvex::String& title) { m_rootPathTitle = title; }
    virtual Orvex::String rootPath() const = 0;
    // Not owned: a level clears itself when it goes.
    KPFileViewDataSourceDelegate* delegate() const { return m_delegate; }
    void setDelegate(KPFileViewDataSourceDelegate* delegate) { m_delegate = delegate; }

    virtual Orvex::String fileInfo(const Orvex::String&) { return {}; }
    virtual std::optional<Orvex::Date> fileDate(const Orvex::String&) { return std::nullopt; }
    virtual Orvex::RefPtr<Orvex::Image> thumbnail(const Orvex::String&);
    virtual bool isPreviewAvailable(const Orvex::String&) { return false; }
    // Null: the browser previews a file link of the text.
    virtual Orvex::RefPtr<Orvex::URL> previewURL(const Orvex::String&);
    virtual bool canDeleteFiles() { return false; }
    virtual bool canDeleteFile(const Orvex::String&) { return false; }
    virtual void deleteFile(const Orvex::String&) { }
    virtual bool canRenameFiles() { return false; }
    virtual bool canRenameFile(const Orvex::String&) { return false; }
    // The new file text; null when renaming failed. The new name comes without extension.
    virtual Orvex::String renameFile(const Orvex::String&, const Orvex::String&) { return {}; }
    virtual void releaseResources() { }

private:
    bool m_listFoldersOnly { false };
    Orvex::String m_rootPathTitle;
    KPFileViewDataSourceDelegate* m_delegate { nullptr };
};
