#pragma once

#include "services/KPFileViewDataSource.h"
#include "ui/SearchController.h"
#include "ui/TableViewDataSource.h"
#include "ui/TableViewDelegate.h"
#include "ui/ViewController.h"
#include <vector>

namespace Orvex {
class BarButtonItem;
class Image;
class Label;
class Set;
class TableView;
} // namespace Orvex

class KPFileViewController;
class KPFileViewControllerDelegate;

// One folder level of the file browser: the files of its folder, filtered by the search text, a
// selection shared with every other level, swipe rename and delete, bulk delete and a preview.
//
// Search: the text is lower-cased and split at "," and "+", parts trimmed and empty ones dropped. A file
// (its whole text as listed, lower-cased) matches when it contains every part, if the text holds "+"
// and no "," before its first "+"; otherwise when it contains any one part.
class KPFileTableViewController final : public Orvex::ViewController,
                                        public KPFileViewDataSourceDelegate,
                                        public Orvex::TableViewDataSource,
                                        public Orvex::TableViewDelegate,
                                        public Orvex::SearchResultsUpdating {
    ORVEX_OBJECT(KPFileTableViewController, Orvex::ViewController)
public:
    KPFileTableViewController();
    ~KPFileTableViewController() override;

    // Registers the browser and its levels in the "Utility" storyboard; once per process.
    static void registerScreens();

    Orvex::RefPtr<KPFileViewDataSource> dataSource() const { return m_dataSource; }
    // Also takes folder mode from the source's `listFoldersOnly`.
    void setDataSource(Orvex::RefPtr<KPFileViewDataSource>);
    KPFileViewControllerDelegate* fileViewControllerDelegate() const { return m_delegate; }
    void setFileViewControllerDelegate(KPFileViewControllerDelegate* delegate) { m_delegate = delegate; }
    // Null until it appears: the source's root.
    const Orvex::String& folder() const { return m_folder; }
    void setFolder(const Orvex::String& folder) { m_folder = folder; }
    // Made empty on first use; every level of one browser shares it.
    Orvex::RefPtr<Orvex::Set> selectedFiles();
    void setSelectedFiles(Orvex::RefPtr<Orvex::Set>);
    bool singleSelection() const { return m_singleSelection; }
    void setSingleSelection(bool flag) { m_singleSelection = flag; }
    bool showFoldersOnly() const { return m_showFoldersOnly; }
    void setShowFoldersOnly(bool flag) { m_showFoldersOnly = flag; }
    const Orvex::String& prompt() const { return m_prompt; }
    void setPrompt(const Orvex::String&);
    void setDoneButtonTitle(const Orvex::String&);
    void setCancelButtonTitle(const Orvex::String&);

    // The files shown, in listed order.
    const std::vector<Orvex::String>& files() const { return m_files; }
    bool isWaitingForList() const { return m_progress; }
    const Orvex::String& searchText() const { return m_searchText; }
    // What the search bar does on every change.
    void setSearchText(const Orvex::String&);
    void updateSearchResultsForSearchController(Orvex::SearchController&) override;

    void selectAll();
    void selectNone();
    void invertSelection();
    void refresh(const Orvex::String& searchText);
    void updateTitle(const Orvex::String&);
    void showPreview(const Orvex::String& file);
    Orvex::RefPtr<Orvex::Image> iconForFile(const Orvex::String&);
    static Orvex::RefPtr<Orvex::Image> iconForFolder();
    // The data size text; null for 0.
    static Orvex::String formatFileSize(int64_t);
    static bool fileContains(const Orvex::String& file, const Orvex::String& searchText);
    bool canSelectFile(const Orvex::String&);
    bool canDeleteFiles();
    void selectionChanged();
    // "%d | %@": the number of chosen files and their summed size; empty with none chosen.
    Orvex::String selectionCounterText();
    void deleteSelectedFiles();
    void close(bool all, bool cancelled);

    // Bar actions.
    void done();
    void cancel();
    void doTrash();
    void showActions();

    // The browser this level belongs to.
    Orvex::RefPtr<KPFileViewController> fileViewController() const;

    void dataChanged(const Orvex::String& folder) override;

    void viewDidLoad() override;
    void viewWillAppear(bool) override;
    void viewDidAppear(bool) override;
    void viewWillDisappear(bool) override;

    size_t numberOfRowsInSection(Orvex::TableView&, size_t) override;
    Orvex::RefPtr<Orvex::TableViewCell> cellForRowAtIndexPath(Orvex::TableView&, Orvex::IndexPath) override;
    void didSelectRowAtIndexPath(Orvex::TableView&, Orvex::IndexPath) override;
    std::vector<Orvex::RefPtr<Orvex::ContextualAction>> trailingSwipeActionsForRowAtIndexPath(
        Orvex::TableView&, Orvex::IndexPath) override;

    Orvex::TableView& tableView();

protected:
    void loadView() override;

private:
    bool isRootLevel() const;
    void listFolder();
    void reloadTable();
    // Drops the file from the selection and from both lists; the index it had in the shown list.
    std::optional<size_t> forgetFile(const Orvex::String&);
    void deleteRow(const Orvex::String& file);
    void renameRow(const Orvex::String& file);
    void previewDismissed();
    void layoutLevel();
    void updateBarButtons();

    Orvex::RefPtr<KPFileViewDataSource> m_dataSource;
    KPFileViewControllerDelegate* m_delegate { nullptr };
    Orvex::String m_folder;
    std::vector<Orvex::String> m_allFiles;
    std::vector<Orvex::String> m_files;
    Orvex::RefPtr<Orvex::Set> m_selectedFiles;
    Orvex::String m_selectedFolder;
    bool m_progress { false };
    Orvex::String m_searchText;
    bool m_singleSelection { false };
    bool m_showFoldersOnly { false };
    Orvex::String m_prompt;
    Orvex::String m_doneButtonTitle;
    Orvex::String m_cancelButtonTitle;
    Orvex::String m_previewCopyFolder;

    Orvex::RefPtr<Orvex::TableView> m_tableView;
    // The navigation bar has no room for a prompt: it heads the level.
    Orvex::RefPtr<Orvex::Label> m_promptLabel;
    Orvex::RefPtr<Orvex::SearchController> m_searchController;
    Orvex::RefPtr<Orvex::BarButtonItem> m_leftItem;
    Orvex::RefPtr<Orvex::BarButtonItem> m_doneItem;
    Orvex::RefPtr<Orvex::BarButtonItem> m_trashItem;
    Orvex::RefPtr<Orvex::Label> m_counterLabel;
    Orvex::RefPtr<Orvex::BarButtonItem> m_actionsItem;
};
