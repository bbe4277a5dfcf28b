/*
 * Runs one folder level of a file browser: it asks a data source for the folder's files, shows
 * them through a search filter, and lets the user choose, preview, rename or delete them.
 * `listFolder` fills `m_allFiles`, `refresh` derives `m_files` from it, and table rows index
 * `m_files`, so the lists must change before the table is told. Opening a folder pushes another
 * level with the same source and the same selection set, which is why the counter and the final
 * answer span folders. `close` ends the browser, reports to the delegate and releases the source.
 */
#include "services/KPFileTableViewController.h"

#include "engine/KPControllerRootView.h"
#include "fs/FileSystem.h"
#include "fs/PathText.h"
#include "fs/Paths.h"
#include "image/Image.h"
#include "loop/RunLoop.h"
#include "model/KPActionDataSource.h"
#include "net/URL.h"
#include "net/URLLoader.h"
#include "net/URLRequest.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Data.h"
#include "runtime/Log.h"
#include "runtime/Set.h"
#include "runtime/WeakPtr.h"
#include "services/KPBundleImage.h"
#include "services/KPFilePreviewController.h"
#include "services/KPFileTableViewCell.h"
#include "services/KPFileViewController.h"
#include "services/KPFileViewControllerDelegate.h"
#include "services/KPScreenCalls.h"
#include "text/FileNameSanitizer.h"
#include "ui/AlertAction.h"
#include "ui/AlertController.h"
#include "ui/Appearance.h"
#include "ui/BarButtonItem.h"
#include "ui/Button.h"
#include "ui/ContextualAction.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/NavigationController.h"
#include "ui/NavigationItem.h"
#include "ui/SearchBar.h"
#include "ui/Storyboard.h"
#include "ui/SystemColors.h"
#include "ui/TableView.h"
#include "ui/TableViewCell.h"
#include "ui/TextField.h"
#include "model/KPSettings.h"
#include "ui/Toolbar.h"
#include "utilities/NSDateExtended.h"
#include "utilities/UIColorExtended.h"
#include "utilities/UIImageExtended.h"
#include "utilities/UIStoryboardOrvexFramework.h"
#include "viewers/KPDataDescriptor_Data.h"
#include <mutex>

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPFileTableViewController)

namespace {

constexpr const char* progressCellIdentifier = "progressCell";
constexpr const char* folderCellIdentifier = "folderCell";

// The parts of a search text and whether a file needs all of them.
struct FileSearchTerms {
    std::vector<String> parts;
    bool needsAll { false };

    explicit FileSearchTerms(const String& text)
    {
        // Both separators split the text, but the one that comes first decides the rule for all
        // parts. "a,b" accepts a file with either part; "a+b,c" has its plus at 1 and its comma at
        // 3, so a file needs a, b and c.
        int32_t firstComma = text.find(u',');
        int32_t firstPlus = text.find(u'+');
        needsAll = firstPlus >= 0 && (firstComma < 0 || firstComma < firstPlus);
        size_t start = 0;
        // Runs one step past the last character, so that the final part is closed without a
        // separator after it. Empty parts, as between two commas, are dropped.
        for (size_t i = 0; i <= text.length(); ++i) {
            if (i < text.length() && text[i] != u',' && text[i] != u'+')
                continue;
            String part = text.substring(start, i - start).trimmed();
            if (!part.isEmpty())
                parts.push_back(std::move(part));
            start = i + 1;
        }
    }

    bool matches(const String& lowercasedFile) const
    {
        // A text made of separators alone has no parts and matches no file. The comparison folds
        // no case itself, so the caller must lower-case both the search text and the file.
        if (parts.empty())
            return false;
        for (const String& part : parts) {
            bool found = lowercasedFile.contains(part);
            if (found && !needsAll)
                return true;
            if (!found && needsAll)
                return false;
        }
        // No part settled the answer on the way: with `needsAll` each one was found, otherwise
        // none was.
        return needsAll;
    }
};

} // namespace

KPFileTableViewController::KPFileTableViewController() = default;

KPFileTableViewController::~KPFileTableViewController()
{
    // The levels of a browser share one source, and the level that listed last is its delegate.
    // Clearing it only when it is still this level keeps another level's updates coming.
    if (m_dataSource && m_dataSource->delegate() == this)
        m_dataSource->setDelegate(nullptr);
    // The table may be held elsewhere and outlive the level, so its pointers back to it are cut.
    if (m_tableView) {
        m_tableView->setDataSource(nullptr);
        m_tableView->setDelegate(nullptr);
    }
}

void KPFileTableViewController::registerScreens()
{
    static std::once_flag once;
    // Callers may call this as often as they like, as `didSelectRowAtIndexPath` does at each
    // folder; the registration runs once per process.
    std::call_once(once, [] {
        RefPtr<Storyboard> storyboard = UIStoryboardOrvexFramework::utilityStoryboard();
        storyboard->registerScreen("fileTableViewController", [] { return make<KPFileTableViewController>(); });
        // The browser screen makes its own root level through the first registration. The lookup
        // happens when the screen is instantiated, not here, so both are known by then.
        storyboard->registerScreen("fileViewController", [] {
            auto browser = make<KPFileViewController>();
            RefPtr<ViewController> root
                = UIStoryboardOrvexFramework::utilityStoryboard()->instantiateViewControllerWithIdentifier(
                    "fileTableViewController");
            browser->setViewControllers({ root }, false);
            return browser;
        });
    });
}

RefPtr<Set> KPFileTableViewController::selectedFiles()
{
    // Made on first need, so the other methods can use the set without a null check.
    if (!m_selectedFiles)
        m_selectedFiles = Set::create();
    return m_selectedFiles;
}

void KPFileTableViewController::setSelectedFiles(RefPtr<Set> files)
{
    // Takes the set itself, not a copy: a level given its parent's set adds to and removes from
    // the same selection.
    m_selectedFiles = std::move(files);
}

void KPFileTableViewController::setDataSource(RefPtr<KPFileViewDataSource> source)
{
    m_dataSource = std::move(source);
    // Overwrites the folders-only flag with the source's own answer, so a caller that wants
    // another value must set it after the source.
    m_showFoldersOnly = m_dataSource && m_dataSource->listFoldersOnly();
}

void KPFileTableViewController::setPrompt(const String& prompt)
{
    m_prompt = prompt;
    // The label exists only once the view is loaded; until then the text waits in `m_prompt` for
    // `loadView`.
    if (m_promptLabel) {
        m_promptLabel->setText(prompt);
        view()->setNeedsLayout();
    }
}

void KPFileTableViewController::setDoneButtonTitle(const String& title)
{
    m_doneButtonTitle = title;
    updateBarButtons();
}

void KPFileTableViewController::setCancelButtonTitle(const String& title)
{
    m_cancelButtonTitle = title;
    updateBarButtons();
}

RefPtr<KPFileViewController> KPFileTableViewController::fileViewController() const
{
    RefPtr<ViewController> parent = parentViewController();
    // Null when the level is not directly inside a browser. `canSelectFile`, `done` and `close`
    // each handle that case.
    return RefPtr<KPFileViewController>(dynamic_cast<KPFileViewController*>(parent.get()));
}

bool KPFileTableViewController::isRootLevel() const
{
    RefPtr<NavigationController> navigation = navigationController();
    // A level without a navigation stack counts as the root, so its left button cancels instead of
    // going back.
    return !navigation || navigation->viewControllers().empty() || navigation->viewControllers().front().get() == this;
}

TableView& KPFileTableViewController::tableView()
{
    // Asking for the view loads it, and `loadView` is what makes the table; without this the
    // pointer could still be null.
    view();
    return *m_tableView;
}

void KPFileTableViewController::loadView()
{
    // The root view calls `layoutLevel` for its layout through a weak call, so the view does not
    // keep the level alive.
    auto level = make<KPControllerRootView>(KPScreenCalls::weakCall(*this, &KPFileTableViewController::layoutLevel));
    level->setBackgroundColor(SystemColors::white());
    m_promptLabel = make<Label>();
    m_promptLabel->setTextAlignment(TextAlignment::Center);
    m_promptLabel->setFont(Font::named("System", 13));
    m_promptLabel->setTextColor(SystemColors::gray());
    m_promptLabel->setText(m_prompt);
    m_tableView = make<TableView>();
    m_searchController = make<SearchController>();
    m_searchController->setSearchResultsUpdater(this);
    m_searchController->setObscuresBackgroundDuringPresentation(false);
    m_searchController->searchBar().setPlaceholder("Search");
    m_searchController->searchBar().setAccessibilityIdentifier("search");
    navigationItem().setSearchController(m_searchController);

    RefPtr<KPFileTableViewController> self(this);
    WeakPtr<KPFileTableViewController> weakSelf(self);
    auto itemAction = [this](void (KPFileTableViewController::*method)()) {
        return KPScreenCalls::senderAction(*this, method);
    };
    auto item = [](const char* title, const char* identifier, BarButtonItem::Style style, BarButtonItem::Action action) {
        auto made = BarButtonItem::withTitle(title, style, std::move(action));
        made->setAccessibilityIdentifier(identifier);
        return made;
    };
    m_doneItem = item("Done", "done", BarButtonItem::Style::Done, itemAction(&KPFileTableViewController::done));
    // The choice between leaving and going back is made at the tap, because the level's place in
    // the navigation stack may not be settled when the view loads.
    m_leftItem = item("Cancel", "cancel", BarButtonItem::Style::Plain, [weakSelf](BarButtonItem&) {
        RefPtr<KPFileTableViewController> level = weakSelf.strongRef();
        if (!level)
            return;
        if (level->isRootLevel())
            level->cancel();
        else if (RefPtr<NavigationController> navigation = level->navigationController())
            navigation->popViewController(true);
    });
    m_trashItem = item("Delete", "trash", BarButtonItem::Style::Plain, itemAction(&KPFileTableViewController::doTrash));
    m_actionsItem = item("Actions", "actions", BarButtonItem::Style::Plain, itemAction(&KPFileTableViewController::showActions));
    m_counterLabel = make<Label>();
    m_counterLabel->setTextAlignment(TextAlignment::Center);
    m_counterLabel->setAccessibilityIdentifier("counter");
    auto space = [] { return BarButtonItem::withSystemItem(BarButtonItem::SystemItem::FlexibleSpace, {}); };
    // The flexible spaces on both sides keep the counter between the two buttons whatever its
    // width.
    setToolbarItems({ m_trashItem, space(), BarButtonItem::withCustomView(m_counterLabel), space(), m_actionsItem });

    for (const RefPtr<View>& part : std::initializer_list<RefPtr<View>> {
             m_promptLabel, RefPtr<View>(&m_searchController->searchBar()), m_tableView })
        level->addSubview(part);
    setView(level);
    // Titles set before loading were only stored, since `updateBarButtons` does nothing without
    // the items; this call applies them.
    updateBarButtons();
}

void KPFileTableViewController::updateBarButtons()
{
    // The title setters may run before the view is loaded, when there are no items to change.
    if (!m_doneItem)
        return;
    m_doneItem->setTitle(m_doneButtonTitle.isEmpty() ? String("Done") : m_doneButtonTitle);
    // Deeper levels show the way back where the root has Cancel.
    bool root = isRootLevel();
    m_leftItem->setTitle(
        root ? (m_cancelButtonTitle.isEmpty() ? String("Cancel") : m_cancelButtonTitle) : String("Back"));
    m_leftItem->setAccessibilityIdentifier(root ? "cancel" : "back");
    // New objects make the bar lay the buttons out again with their identifiers.
    navigationItem().setLeftBarButtonItems({ m_leftItem });
    navigationItem().setRightBarButtonItems({ m_doneItem });
}

void KPFileTableViewController::layoutLevel()
{
    Rect area = view()->bounds();
    double width = area.size.width;
    double top = view()->safeAreaInsets().top;
    // Stacks the parts from the top down, with `top` moving past each. With an inset of 50, a
    // prompt and a search bar 56 points high, the prompt starts at 50, the bar at 70 and the table
    // at 126; without a prompt the last two move up by 20.
    if (!m_prompt.isEmpty()) {
        m_promptLabel->setHidden(false);
        m_promptLabel->setFrame({ { 0, top }, { width, 20 } });
        top += 20;
    } else {
        m_promptLabel->setHidden(true);
    }
    SearchBar& searchBar = m_searchController->searchBar();
    double searchHeight = searchBar.sizeThatFits({ width, 0 }).height;
    searchBar.setFrame({ { 0, top }, { width, searchHeight } });
    top += searchHeight;
    double bottom = area.size.height - view()->safeAreaInsets().bottom;
    // A view too low for the bars would give a negative height, which is held at 0.
    m_tableView->setFrame({ { 0, top }, { width, std::max(0.0, bottom - top) } });
}

void KPFileTableViewController::viewDidLoad()
{
    // The file cell's two labels end at 40 points, so they fit this height; a lower row would cut
    // the second line.
    m_tableView->setRowHeight(44);
    m_tableView->registerCell(progressCellIdentifier, [] {
        auto cell = make<TableViewCell>(TableViewCell::Style::Default, progressCellIdentifier);
        cell->textLabel().setText("Loading…");
        return cell;
    });
    m_tableView->registerCell(
        folderCellIdentifier, [] { return make<TableViewCell>(TableViewCell::Style::Default, folderCellIdentifier); });
    m_tableView->registerCell(KPFileTableViewCell::reuseIdentifier, [] { return make<KPFileTableViewCell>(); });
    // Set after the cells are registered, as `cellForRowAtIndexPath` dequeues them by identifier
    // as soon as the table asks for rows.
    m_tableView->setDataSource(this);
    m_tableView->setDelegate(this);
    // Whether files can be deleted is asked once, here, so the data source has to be set before
    // the view loads. The button stays disabled until `selectionChanged` finds something chosen.
    m_trashItem->setHidden(!canDeleteFiles());
    m_trashItem->setEnabled(false);
}

void KPFileTableViewController::viewWillAppear(bool)
{
    // A screen's view is loaded before it appears, also where no window draws it.
    view();
    // A level that was given no folder is the root and starts at the source's root path. A pushed
    // level already has its folder from `didSelectRowAtIndexPath`.
    if (m_folder.isNull() && m_dataSource)
        m_folder = m_dataSource->rootPath();
    // From here the table has the single loading row, until `listFolder` sets the flag from the
    // source's answer in `viewDidAppear`.
    m_progress = true;
    refresh(m_searchText);
    updateTitle(PathText::lastPathComponent(m_folder));
    selectionChanged();
    updateBarButtons();
}

void KPFileTableViewController::viewDidAppear(bool)
{
    listFolder();
}

void KPFileTableViewController::viewWillDisappear(bool)
{
    if (!m_tableView)
        return;
    // The row of an opened folder is left highlighted when it is tapped, unlike a file's row, so
    // it is cleared as the next level covers this one.
    if (std::optional<IndexPath> highlighted = m_tableView->indexPathForSelectedRow())
        m_tableView->deselectRowAtIndexPath(*highlighted, true);
}

void KPFileTableViewController::listFolder()
{
    if (!m_dataSource)
        return;
    // Set before the listing starts, so that a source which reports back finds this level. It is
    // set again at each listing because a deeper level may have taken the shared source over in
    // the meantime.
    m_dataSource->setDelegate(this);
    bool async = false;
    m_allFiles = m_dataSource->list(m_folder, async);
    // When the source says it is still working, the loading row stays, whatever list it returned.
    // The source's later `dataChanged` brings the level back here for another listing.
    m_progress = async;
    refresh(m_searchText);
    reloadTable();
    updateTitle(PathText::lastPathComponent(m_folder));
    selectionChanged();
}

void KPFileTableViewController::reloadTable()
{
    if (m_tableView)
        m_tableView->reloadData();
}

void KPFileTableViewController::dataChanged(const String& folder)
{
    // Sources may call from any thread; the level lives on the main one.
    WeakPtr<KPFileTableViewController> weakSelf(RefPtr<KPFileTableViewController>(this));
    // Only a weak reference travels with the posted block, so a level closed in the meantime is
    // not kept alive and the block does nothing.
    RunLoop::main().post([weakSelf, folder] {
        RefPtr<KPFileTableViewController> level = weakSelf.strongRef();
        if (!level || !level->m_dataSource)
            return;
        // A null folder means there is nothing to list again: it only ends the loading state, and
        // the table then shows the files already held.
        if (folder.isNull()) {
            if (level->m_progress) {
                level->m_progress = false;
                level->reloadTable();
            }
            return;
        }
        // A level without a folder takes the root path and lists it, whichever folder was
        // reported. A level with a folder ignores news of the others.
        if (level->m_folder.isNull()) {
            level->m_folder = level->m_dataSource->rootPath();
            level->updateTitle(PathText::lastPathComponent(level->m_folder));
        } else if (folder != level->m_folder) {
            return;
        }
        // Lists again through the source instead of patching the rows, so search filter, title and
        // counter are brought up to date together.
        level->listFolder();
    });
}

void KPFileTableViewController::updateSearchResultsForSearchController(SearchController& controller)
{
    String text = controller.searchBar().text();
    // The updater may be called without a change of text, and then the table need not be filtered
    // and reloaded again.
    if (text != m_searchText)
        setSearchText(text);
}

void KPFileTableViewController::setSearchText(const String& text)
{
    m_searchText = text;
    refresh(m_searchText);
    reloadTable();
}

bool KPFileTableViewController::fileContains(const String& file, const String& searchText)
{
    // An empty search text has no parts and gives false here, while `refresh` treats it as no
    // filter and shows all files.
    return FileSearchTerms(searchText.lowercased()).matches(file.lowercased());
}

void KPFileTableViewController::refresh(const String& searchText)
{
    String text = searchText.lowercased();
    // The lists are separate copies, so clearing the search restores the whole folder without
    // asking the source again.
    if (text.isEmpty()) {
        m_files = m_allFiles;
        return;
    }
    FileSearchTerms terms(text);
    m_files.clear();
    // Keeps the source's order, because matching files are appended as they are met. The terms are
    // split once, before the loop, and used for each file.
    for (const String& file : m_allFiles) {
        if (terms.matches(file.lowercased()))
            m_files.push_back(file);
    }
}

void KPFileTableViewController::updateTitle(const String& text)
{
    String title = text;
    // At the root the source may give a title of its own, which wins over the last part of the
    // path; deeper levels use the folder's name.
    if (isRootLevel() && m_dataSource && !m_dataSource->rootPathTitle().isEmpty())
        title = m_dataSource->rootPathTitle();
    // With nothing to show, the former title stays.
    if (title.isEmpty())
        return;
    setTitle(title);
}

RefPtr<Image> KPFileTableViewController::iconForFolder()
{
    // Loaded and tinted once for the process, then shared by all folder rows and all levels. If
    // the image is missing, null is kept in the same way.
    static RefPtr<Image> icon = [] {
        RefPtr<Image> folder = KPBundleImage::named("folder");
        return folder ? UIImageExtended::imageWithTintColor(*folder, *UIColorExtended::colorWithRGBHex(0x007AFF))
                      : nullptr;
    }();
    return icon;
}

RefPtr<Image> KPFileTableViewController::iconForFile(const String& file)
{
    // Asks whether the view is loaded first, because reading its tint would otherwise load it just
    // for a colour.
    RefPtr<Color> tint = isViewLoaded() ? view()->tintColor() : UIColorExtended::colorWithRGBHex(0x007AFF);
    if (m_dataSource) {
        // A thumbnail from the source is tinted and brought down to 28 by 28, the size of the
        // cell's icon frame. This is done anew at each call, unlike the document icon below, which
        // is built once and shared.
        if (RefPtr<Image> thumbnail = m_dataSource->thumbnail(file)) {
            RefPtr<Image> tinted = UIImageExtended::imageWithTintColor(*thumbnail, *tint);
            return tinted ? UIImageExtended::resizeImageToFitSize(tinted, { 28, 28 }, 2) : nullptr;
        }
    }
    static RefPtr<Image> document = [tint] {
        RefPtr<Image> image = KPBundleImage::named("document");
        return image ? UIImageExtended::imageWithTintColor(*image, *tint) : nullptr;
    }();
    return document;
}

String KPFileTableViewController::formatFileSize(int64_t size)
{
    return KPDataDescriptor_Data::formatDataSize(size);
}

bool KPFileTableViewController::canSelectFile(const String& file)
{
    RefPtr<KPFileViewController> browser = fileViewController();
    // Without a delegate, or outside a browser, there is nobody to object, so every file can be
    // chosen.
    if (!m_delegate || !browser)
        return true;
    return m_delegate->canSelectFile(*browser, file);
}

bool KPFileTableViewController::canDeleteFiles()
{
    return m_dataSource && m_dataSource->canDeleteFiles();
}

String KPFileTableViewController::selectionCounterText()
{
    RefPtr<Set> selection = selectedFiles();
    if (!selection->count())
        return String::empty();
    int64_t total = 0;
    // Adds up the whole shared set, so files chosen in other folders or hidden by the search count
    // too. Without a source each size is 0.
    for (const Value& file : *selection)
        total += m_dataSource ? m_dataSource->fileSize(file.string()) : 0;
    // A total below 1 has a fixed text: two empty files give "2 | 0.0B".
    String size = total < 1 ? String("0.0B") : formatFileSize(total);
    return String::number(static_cast<int64_t>(selection->count())) + " | " + size;
}

void KPFileTableViewController::selectionChanged()
{
    // The toolbar parts are made together in `loadView`, so one test covers the button and the
    // counter. A selection changed before that is shown when the view appears.
    if (!m_trashItem)
        return;
    m_trashItem->setEnabled(selectedFiles()->count() > 0);
    m_counterLabel->setText(selectionCounterText());
    // The label's width follows its text, and the toolbar has to lay its items out again to keep
    // the counter centred.
    m_counterLabel->sizeToFit();
    if (RefPtr<NavigationController> navigation = navigationController())
        navigation->toolbar().setNeedsLayout();
}

size_t KPFileTableViewController::numberOfRowsInSection(TableView&, size_t)
{
    // The loading row replaces the files, even when `m_files` still holds some. Methods that take
    // a row therefore have to test `m_progress` before they index the list.
    return m_progress ? 1 : m_files.size();
}

RefPtr<TableViewCell> KPFileTableViewController::cellForRowAtIndexPath(TableView& table, IndexPath path)
{
    if (m_progress)
        return table.dequeueReusableCellWithIdentifier(progressCellIdentifier);
    // `at` throws on a row outside the list, so a table that was not told of a change fails here
    // rather than reading past the end.
    const String& file = m_files.at(path.row);
    if (m_dataSource && m_dataSource->isFolder(file)) {
        RefPtr<TableViewCell> cell = table.dequeueReusableCellWithIdentifier(folderCellIdentifier);
        cell->imageView().setImage(iconForFolder());
        cell->textLabel().setText(PathText::lastPathComponent(file));
        cell->setAccessoryType(TableViewCell::AccessoryType::DisclosureIndicator);
        // Cells are reused, so each value a row can change is set for every row, also where it is
        // the default.
        cell->setBackgroundColor(nullptr);
        return cell;
    }
    RefPtr<TableViewCell> made = table.dequeueReusableCellWithIdentifier(KPFileTableViewCell::reuseIdentifier);
    auto& cell = static_cast<KPFileTableViewCell&>(*made);
    // The owner comes first, since `setFile` asks it for the icon and for the preview button.
    cell.setOwner(this);
    cell.setFile(file);
    String info;
    if (m_dataSource) {
        info = formatFileSize(m_dataSource->fileSize(file));
        if (std::optional<Date> date = m_dataSource->fileDate(file)) {
            String when = NSDateExtended::descriptionWithFormat(*date, "%s,s");
            // Joins size and date with a comma, and drops the comma when the size text is empty.
            info = info.isEmpty() ? when : info + ", " + when;
        }
    }
    cell.setFileInfo(info);
    // The mark is worked out from the selection each time the row is made, so after any change of
    // the set it is enough to reload the rows concerned.
    bool chosen = selectedFiles()->contains(Value(file));
    cell.setAccessoryType(chosen ? TableViewCell::AccessoryType::Checkmark : TableViewCell::AccessoryType::None);
    RefPtr<Color> chosenColor = Appearance::currentInterfaceStyle() == InterfaceStyle::Dark
        ? UIColorExtended::colorWithRGBHex(0x2C2C2E)
        : UIColorExtended::colorWithRGBHex(0xF0F0F0);
    cell.setBackgroundColor(chosen ? chosenColor : nullptr);
    return made;
}

void KPFileTableViewController::didSelectRowAtIndexPath(TableView& table, IndexPath path)
{
    // A tap on the loading row, or one that arrives after the list has shrunk, is ignored.
    if (m_progress || path.row >= m_files.size())
        return;
    String file = m_files[path.row];
    if (m_dataSource->isFolder(file)) {
        m_selectedFolder = PathText::lastPathComponent(file);
        // The level may have been made directly and not through the storyboard, so the screen is
        // registered before it is asked for.
        registerScreens();
        auto next = RefPtr<KPFileTableViewController>(dynamic_cast<KPFileTableViewController*>(
            UIStoryboardOrvexFramework::utilityStoryboard()
                ->instantiateViewControllerWithIdentifier("fileTableViewController")
                .get()));
        // The source goes first: `setDataSource` resets the folders-only flag, and
        // `setShowFoldersOnly` below then restores this level's value.
        next->setDataSource(m_dataSource);
        // Only the folder's last name is joined to this level's path, so the new path always lies
        // one step below the folder shown here.
        next->setFolder(Paths::join(m_folder.isNull() ? m_dataSource->rootPath() : m_folder, m_selectedFolder));
        // Hands over the very same set, so choices made deeper are already here when the user
        // comes back.
        next->setSelectedFiles(selectedFiles());
        next->setFileViewControllerDelegate(m_delegate);
        next->setSingleSelection(m_singleSelection);
        next->setShowFoldersOnly(m_showFoldersOnly);
        if (RefPtr<NavigationController> navigation = navigationController())
            navigation->pushViewController(next, true);
        return;
    }
    table.deselectRowAtIndexPath(path, false);
    RefPtr<Set> selection = selectedFiles();
    // Collects the rows whose check mark has to be redrawn, beginning with the one tapped. In
    // single selection with rows a, b, c and b chosen, a tap on c gives rows 2 and 1, and the set
    // ends as c alone. A refused file changes nothing and its row is merely redrawn.
    std::vector<IndexPath> changed { path };
    if (selection->contains(Value(file))) {
        selection->remove(Value(file));
    } else if (canSelectFile(file)) {
        if (m_singleSelection) {
            // Goes through a copy, because the loop removes from the set it would otherwise be
            // walking.
            for (const Value& previous : std::vector<Value>(selection->items())) {
                // The earlier choice may lie in another folder or be hidden by the search. It then
                // has no row to redraw, but it leaves the selection all the same.
                auto shown = std::find(m_files.begin(), m_files.end(), previous.string());
                if (shown != m_files.end())
                    changed.push_back({ 0, static_cast<size_t>(shown - m_files.begin()) });
                selection->remove(previous);
            }
        }
        selection->add(Value(file));
    }
    table.reloadRowsAtIndexPaths(changed);
    selectionChanged();
}

std::vector<RefPtr<ContextualAction>> KPFileTableViewController::trailingSwipeActionsForRowAtIndexPath(
    TableView&, IndexPath path)
{
    std::vector<RefPtr<ContextualAction>> actions;
    if (m_progress || path.row >= m_files.size() || !m_dataSource)
        return actions;
    // The actions keep the file's path and not its row number, since rows may move between the
    // swipe and the tap.
    String file = m_files[path.row];
    WeakPtr<KPFileTableViewController> weakSelf(RefPtr<KPFileTableViewController>(this));
    if (m_dataSource->canDeleteFile(file)) {
        actions.push_back(ContextualAction::create(ContextualAction::Style::Destructive, "Delete",
            [weakSelf, file](ContextualAction&, std::function<void(bool)> completion) {
                if (RefPtr<KPFileTableViewController> level = weakSelf.strongRef())
                    level->deleteRow(file);
                if (completion)
                    completion(true);
            }));
    }
    if (m_dataSource->canRenameFile(file)) {
        actions.push_back(ContextualAction::create(ContextualAction::Style::Normal, "Rename",
            [weakSelf, file](ContextualAction&, std::function<void(bool)> completion) {
                // The swipe is reported as done as soon as the prompt has been asked for; the
                // rename itself follows later, from the prompt's OK.
                if (RefPtr<KPFileTableViewController> level = weakSelf.strongRef())
                    level->renameRow(file);
                if (completion)
                    completion(true);
            }));
    }
    return actions;
}

std::optional<size_t> KPFileTableViewController::forgetFile(const String& file)
{
    // Takes the file out of the selection and both lists, and answers the row it had. The caller
    // still has to update the table and the counter. No answer means that the search was hiding
    // the file, so there is no row to remove.
    selectedFiles()->remove(Value(file));
    std::erase(m_allFiles, file);
    auto shown = std::find(m_files.begin(), m_files.end(), file);
    if (shown == m_files.end())
        return std::nullopt;
    size_t index = static_cast<size_t>(shown - m_files.begin());
    m_files.erase(shown);
    return index;
}

void KPFileTableViewController::deleteRow(const String& file)
{
    m_dataSource->deleteFile(file);
    // The table is told after `m_files` has lost the entry, so its next row count agrees with the
    // deletion.
    if (std::optional<size_t> index = forgetFile(file))
        m_tableView->deleteRowsAtIndexPaths({ { 0, *index } });
    selectionChanged();
}

void KPFileTableViewController::renameRow(const String& file)
{
    String currentName = PathText::deletingPathExtension(PathText::lastPathComponent(file));
    RefPtr<AlertController> prompt
        = AlertController::create("Rename File", "Type new file name without extension", AlertController::Style::Alert);
    prompt->addTextFieldWithConfigurationHandler([currentName](TextField& field) { field.setText(currentName); });
    WeakPtr<KPFileTableViewController> weakSelf(RefPtr<KPFileTableViewController>(this));
    // The prompt owns its actions, and an action that held the prompt strongly would form a cycle
    // that is never freed.
    WeakPtr<AlertController> weakPrompt(prompt);
    prompt->addAction(
        AlertAction::create("OK", AlertAction::Style::Default, [weakSelf, weakPrompt, file, currentName](AlertAction&) {
            RefPtr<KPFileTableViewController> level = weakSelf.strongRef();
            RefPtr<AlertController> alert = weakPrompt.strongRef();
            if (!level || !alert || alert->textFields().empty())
                return;
            String newName = alert->textFields().front()->text();
            // An emptied field or an unchanged name leaves the file alone. The comparison is
            // without the extension, just as the field was filled.
            if (newName.isEmpty() || newName == currentName)
                return;
            // Whether the file was chosen, and where it stood, must be read now, because
            // `forgetFile` wipes both.
            bool wasChosen = level->selectedFiles()->contains(Value(file));
            String renamed = level->m_dataSource->renameFile(file, newName);
            // The two lists need an index each. With a, b, c, d listed and the search showing b
            // and d, d has index 3 here and row 1 in `m_files`; its new name goes back to exactly
            // those places.
            auto allAt = std::find(level->m_allFiles.begin(), level->m_allFiles.end(), file);
            std::optional<size_t> allIndex;
            if (allAt != level->m_allFiles.end())
                allIndex = static_cast<size_t>(allAt - level->m_allFiles.begin());
            std::optional<size_t> index = level->forgetFile(file);
            // A null answer gives no path to put in the old one's place, so the entry is dropped
            // and its row removed.
            if (renamed.isNull()) {
                if (index)
                    level->m_tableView->deleteRowsAtIndexPaths({ { 0, *index } });
            } else {
                if (allIndex)
                    level->m_allFiles.insert(level->m_allFiles.begin() + static_cast<ptrdiff_t>(*allIndex), renamed);
                if (index) {
                    // The new name takes the old row without being sorted or matched against the
                    // search; the next `refresh` or listing decides that.
                    level->m_files.insert(level->m_files.begin() + static_cast<ptrdiff_t>(*index), renamed);
                    if (wasChosen)
                        level->selectedFiles()->add(Value(renamed));
                    level->m_tableView->reloadRowsAtIndexPaths({ { 0, *index } });
                }
            }
            level->selectionChanged();
        }));
    prompt->addAction(AlertAction::create("Cancel", AlertAction::Style::Cancel));
    presentViewController(prompt, true);
}

void KPFileTableViewController::selectAll()
{
    RefPtr<Set> selection = selectedFiles();
    // Works on `m_files`, so a search limits the command to the files it shows. Folders are passed
    // over, and the delegate can refuse single files.
    for (const String& file : m_files) {
        if (!m_dataSource->isFolder(file) && canSelectFile(file))
            selection->add(Value(file));
    }
    reloadTable();
    selectionChanged();
}

void KPFileTableViewController::selectNone()
{
    RefPtr<Set> selection = selectedFiles();
    // Removes just the files shown here instead of emptying the set, which may hold choices from
    // other folders or ones hidden by the search.
    for (const String& file : m_files) {
        if (!m_dataSource->isFolder(file))
            selection->remove(Value(file));
    }
    reloadTable();
    selectionChanged();
}

void KPFileTableViewController::invertSelection()
{
    RefPtr<Set> selection = selectedFiles();
    for (const String& file : m_files) {
        if (m_dataSource->isFolder(file))
            continue;
        // The delegate is asked only before adding. With a chosen, b not chosen and c refused, the
        // result is b alone: a leaves, b enters and c stays out.
        if (selection->contains(Value(file)))
            selection->remove(Value(file));
        else if (canSelectFile(file))
            selection->add(Value(file));
    }
    reloadTable();
    selectionChanged();
}

void KPFileTableViewController::deleteSelectedFiles()
{
    // Walks a copy, since `forgetFile` removes each file from the set. The set is shared, so files
    // chosen in other folders are deleted as well.
    for (const Value& file : std::vector<Value>(selectedFiles()->items())) {
        m_dataSource->deleteFile(file.string());
        // The row number is not needed, because the table is reloaded as a whole at the end
        // instead of row by row.
        forgetFile(file.string());
    }
    selectionChanged();
    reloadTable();
}

void KPFileTableViewController::showPreview(const String& file)
{
    if (!m_dataSource)
        return;
    RefPtr<URL> url = m_dataSource->previewURL(file);
    // A source that has no URL for the file leaves its path to be taken as a local one.
    if (!url)
        url = URL::fileURLWithPath(file);
    if (!url)
        return;
    // The preview screen reads files only, so anything else is first loaded and kept as a
    // temporary copy.
    if (!url->isFileURL()) {
        URLRequest request(url);
        request.setMaximumResponseSize(KPSettings::getInstance().maximumResponseSize());
        URLLoadResult loaded = URLLoader::sendSynchronousRequest(request);
        if (!loaded.data) {
            Log::write("Unable to load %@ for its preview", { Value(url->absoluteString()) });
            return;
        }
        // A folder of its own, so that no name of the file (not even "..") can reach another file.
        String folder = KPActionDataSource::newTemporaryFolder(true);
        if (folder.isNull())
            return;
        String copy = Paths::join(folder, FileNameSanitizer::sanitize(PathText::lastPathComponent(file), "Preview"));
        String error;
        // When writing fails, the new folder is removed at once, because no preview will open
        // whose dismissal could clean it up.
        if (!FileSystem::writeAtomically(copy, loaded.data->span(), &error)) {
            Log::write("Unable to keep %@ for its preview: %@", { Value(copy), Value(error) });
            FileSystem::removeItem(folder);
            return;
        }
        // Remembered only after the copy is complete; `previewDismissed` deletes this folder when
        // the preview closes.
        m_previewCopyFolder = folder;
        url = URL::fileURLWithPath(copy);
    }
    auto preview = make<KPFilePreviewController>(url);
    WeakPtr<KPFileTableViewController> weakSelf(RefPtr<KPFileTableViewController>(this));
    preview->setOnDismiss([weakSelf] {
        if (RefPtr<KPFileTableViewController> level = weakSelf.strongRef())
            level->previewDismissed();
    });
    presentViewController(preview, true);
}

void KPFileTableViewController::previewDismissed()
{
    // Set only when a copy was made, so closing the preview of a local file deletes nothing.
    if (m_previewCopyFolder.isNull())
        return;
    String error;
    if (FileSystem::fileExists(m_previewCopyFolder) && !FileSystem::removeItem(m_previewCopyFolder, &error))
        Log::write("%@", { Value(error) });
    // Forgotten even when the removal failed, which is only logged, so the next preview does not
    // try the old folder again.
    m_previewCopyFolder = {};
}

void KPFileTableViewController::done()
{
    RefPtr<KPFileViewController> browser = fileViewController();
    // An empty choice is questioned only when the browser asks for that. Yes closes with `all` set
    // and No with it unset; the selection handed over is empty in both cases, so the delegate has
    // to go by the flag.
    if (!selectedFiles()->count() && browser && browser->promptToReturnAll()) {
        WeakPtr<KPFileTableViewController> weakSelf(RefPtr<KPFileTableViewController>(this));
        auto question = AlertController::create("No Files Chosen", "Would you like to choose all files?");
        question->addAction(AlertAction::create("Yes", AlertAction::Style::Default, [weakSelf](AlertAction&) {
            if (RefPtr<KPFileTableViewController> level = weakSelf.strongRef())
                level->close(true, false);
        }));
        question->addAction(AlertAction::create("No", AlertAction::Style::Default, [weakSelf](AlertAction&) {
            if (RefPtr<KPFileTableViewController> level = weakSelf.strongRef())
                level->close(false, false);
        }));
        presentViewController(question, true);
        return;
    }
    close(false, false);
}

void KPFileTableViewController::cancel()
{
    close(false, true);
}

void KPFileTableViewController::doTrash()
{
    // Nothing is deleted until the user confirms. Yes runs `deleteSelectedFiles` on the selection
    // as it is at that moment.
    WeakPtr<KPFileTableViewController> weakSelf(RefPtr<KPFileTableViewController>(this));
    auto question = AlertController::create(title(), "Do you want to delete selected files?");
    question->addAction(AlertAction::create("Yes", AlertAction::Style::Default, [weakSelf](AlertAction&) {
        if (RefPtr<KPFileTableViewController> level = weakSelf.strongRef())
            level->deleteSelectedFiles();
    }));
    question->addAction(AlertAction::create("No", AlertAction::Style::Default));
    presentViewController(question, true);
}

void KPFileTableViewController::showActions()
{
    WeakPtr<KPFileTableViewController> weakSelf(RefPtr<KPFileTableViewController>(this));
    auto sheet = AlertController::create({}, {}, AlertController::Style::ActionSheet);
    // Makes a sheet entry from a title and a method. The level is looked up when the entry is
    // tapped, so an open sheet does not keep it alive.
    auto command = [weakSelf](const char* title, void (KPFileTableViewController::*method)()) {
        return AlertAction::create(title, AlertAction::Style::Default, [weakSelf, method](AlertAction&) {
            if (RefPtr<KPFileTableViewController> level = weakSelf.strongRef())
                (level.get()->*method)();
        });
    };
    // When only folders are listed there are no files to choose, and the answer is the current
    // folder, so the selection commands are left out.
    if (!m_showFoldersOnly) {
        sheet->addAction(command("Select All", &KPFileTableViewController::selectAll));
        sheet->addAction(command("Select None", &KPFileTableViewController::selectNone));
        sheet->addAction(command("Invert Selection", &KPFileTableViewController::invertSelection));
    }
    // Has to reach the navigation controller through the level, so it does not fit `command`,
    // which calls a method of the level itself.
    sheet->addAction(AlertAction::create("Navigate to Root", AlertAction::Style::Default, [weakSelf](AlertAction&) {
        RefPtr<KPFileTableViewController> level = weakSelf.strongRef();
        if (RefPtr<NavigationController> navigation = level ? level->navigationController() : nullptr)
            navigation->popToRootViewController(true);
    }));
    sheet->addAction(AlertAction::create("Cancel", AlertAction::Style::Cancel));
    presentViewController(sheet, true);
}

void KPFileTableViewController::close(bool all, bool cancelled)
{
    RefPtr<KPFileViewController> browser = fileViewController();
    // The closing step runs after the dismissal, when the browser may have let this level go, so
    // the block holds both.
    RefPtr<KPFileTableViewController> protect(this);
    auto finish = [protect, browser, all, cancelled] {
        // The delegate is read when the block runs and not when `close` is called, so one that was
        // cleared during the dismissal is not called. It is told nothing when the level has no
        // browser to pass along.
        KPFileViewControllerDelegate* delegate = protect->m_delegate;
        if (delegate && browser) {
            if (cancelled) {
                delegate->fileViewControllerCancelled(*browser);
            } else if (protect->m_showFoldersOnly) {
                // In folders-only mode the answer is a set with one entry, the folder of the level
                // on which the user pressed Done; chosen files play no part.
                auto folder = Set::create();
                folder->add(Value(protect->m_folder));
                delegate->filesSelected(*browser, *folder, all);
            } else {
                delegate->filesSelected(*browser, *protect->selectedFiles(), all);
            }
        }
        if (protect->m_dataSource) {
            // Comes after the delegate's call, so the source still has its resources while the
            // delegate handles the files.
            protect->m_dataSource->releaseResources();
            // The same test as in the destructor: another level may be the source's delegate by
            // now.
            if (protect->m_dataSource->delegate() == protect.get())
                protect->m_dataSource->setDelegate(nullptr);
        }
    };
    // Dismisses the browser with all its levels where there is one; a level shown by itself
    // dismisses only itself. The closing block runs in both cases.
    if (browser)
        browser->dismissViewController(true, finish);
    else
        dismissViewController(true, finish);
}
