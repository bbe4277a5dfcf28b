/*
 * Exercises the file browser as a user would: rows are tapped, swiped and searched on a presented
 * KPFileViewController, and the outcome is read from its delegate, its table and the disk. The
 * fixture writes a small tree, opens a browser on a data source and hands back the root level;
 * tapping a folder pushes a further level that works on the same selection. Answers to alerts and
 * prompts are queued before the action that raises them, and the event loop is drained before
 * results are checked. Small sources written here stand in for listings that are remote or arrive
 * late.
 */
#include "ScreensTestSupport.h"
#include "fs/Paths.h"
#include "model/KPActionDataSource.h"
#include "net/URL.h"
#include "runtime/Data.h"
#include "runtime/Set.h"
#include "services/KPFilePreviewController.h"
#include "services/KPFileTableViewController.h"
#include "services/KPFileViewController.h"
#include "services/KPFileViewControllerDelegate.h"
#include "services/KPLocalFileViewDataSource.h"
#include "services/KPLocalStorageDataSource.h"
#include "services/KPLocalStorageFileViewDataSource.h"
#include "ui/AlertController.h"
#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/ScreenDriver.h"
#include "ui/TableView.h"
#include "ui/TableViewCell.h"
#include "ui/Window.h"
#include <thread>
#include <gtest/gtest.h>
#include <set>

using namespace Orvex;
using namespace ScreensTest;

namespace {

// Records how the browser ended. Both ways out raise calls, so a count of one shows that a single
// answer was given. The chosen files go into a sorted set, which makes comparisons independent of
// the order of selection, and the set is emptied first so that only the latest answer remains.
class RecordingBrowserDelegate final : public KPFileViewControllerDelegate {
public:
    void filesSelected(KPFileViewController&, const Set& files, bool all) override
    {
        ++calls;
        chosen.clear();
        for (const Value& file : files)
            chosen.insert(file.string().utf8());
        this->all = all;
    }
    void fileViewControllerCancelled(KPFileViewController&) override
    {
        ++calls;
        cancelled = true;
    }
    // Refuses names ending in ".locked", which gives the tests a file that is listed but cannot be
    // chosen.
    bool canSelectFile(KPFileViewController&, const String& file) override { return !file.endsWith(".locked"); }

    int calls { 0 };
    bool cancelled { false };
    bool all { false };
    std::set<std::string> chosen;
};

class FileBrowser : public ScreenTest {
protected:
    // The contents fix the sizes that the counter test adds up: alpha.txt has 5 bytes, beta.log
    // none and gamma.txt 6.
    void SetUp() override
    {
        ScreenTest::SetUp();
        tree = dataRoot() / "tree";
        writeText(tree / "alpha.txt", "alpha");
        writeText(tree / "beta.log", "");
        writeText(tree / "gamma.txt", "gamma!");
        writeText(tree / "docs" / "inner.txt", "inner");
        writeText(tree / "docs" / "other.txt", "x");
    }

    // The source, delegate and selection mode are set before the browser is presented, and the
    // drain lets the presentation finish before the root level is asked for. The browser gets the
    // address of the fixture's delegate, so a test can reset that object by assignment and stay
    // connected.
    RefPtr<KPFileTableViewController> open(RefPtr<KPFileViewDataSource> source, bool single = false)
    {
        browser = KPFileViewController::newInstance();
        browser->setDataSource(std::move(source));
        browser->setFileViewControllerDelegate(&delegate);
        browser->setSingleSelection(single);
        EXPECT_TRUE(root().presentViewController(browser, false));
        drain();
        return browser->rootLevel();
    }
    RefPtr<KPFileTableViewController> openTree(bool single = false)
    {
        return open(KPLocalFileViewDataSource::sourceWithRootPath(String(tree.string())), single);
    }
    // Gives null when the controller on top is not a file level, because the dynamic cast fails.
    RefPtr<KPFileTableViewController> top()
    {
        return RefPtr<KPFileTableViewController>(
            dynamic_cast<KPFileTableViewController*>(browser->topViewController().get()));
    }
    // Reduces full paths to their last component and keeps the listed order, so one comparison
    // checks both content and sorting.
    static std::vector<std::string> shown(KPFileTableViewController& level)
    {
        std::vector<std::string> names;
        for (const String& file : level.files())
            names.push_back(std::filesystem::path(file.utf8()).filename().string());
        return names;
    }
    // Finds a row by the end of a path or, for sources that list bare names, by the whole entry.
    // The slash in front matters: without it "a.txt" would also match "/tree/alpha.txt". An
    // unknown name records a failure but still returns row 0, so the caller carries on with the
    // first row.
    static size_t rowOf(KPFileTableViewController& level, const char* name)
    {
        for (size_t row = 0; row < level.files().size(); ++row) {
            if (level.files()[row].endsWith(String("/") + name) || level.files()[row] == name)
                return row;
        }
        ADD_FAILURE() << name << " is not shown";
        return 0;
    }
    // Rows as the table shows them once laid out.
    size_t rows(KPFileTableViewController& level)
    {
        presenter->window()->update();
        level.tableView().layoutIfNeeded();
        return level.tableView().numberOfRowsInSection(0);
    }
    // Looks the row up by name on each tap, since a search, a rename or a delete moves the rows.
    static void tap(KPFileTableViewController& level, const char* name)
    {
        level.tableView().tapRowAtIndexPath({ 0, rowOf(level, name) });
        drain();
    }
    RefPtr<View> find(const char* identifier)
    {
        // The update comes first so that the search sees the views as they are now, not as they
        // were before the last change.
        presenter->window()->update();
        return ScreenDriver(presenter->window()).findByIdentifier(identifier);
    }
    // Builds the full path, which is the form the selection and the delegate hold for files of the
    // tree.
    std::string at(const char* name) const { return (tree / name).string(); }

    std::filesystem::path tree;
    RefPtr<KPFileViewController> browser;
    RecordingBrowserDelegate delegate;
};

} // namespace

TEST(FileSearch, PlusNeedsAllPartsCommaAnyPart)
{
    struct Case {
        const char* file;
        const char* search;
        bool matches;
    } cases[] = {
        { "/tree/report-2024.txt", "report+2024", true },
        { "/tree/report-2023.txt", "report+2024", false },
        { "/tree/report-2023.txt", "report,2024", true },
        { "/tree/notes.txt", "report,2024", false },
        // A comma before the first plus: every part is needed.
        { "/tree/a-b.txt", "a, b + c", false },
        { "/tree/a-b-c.txt", "a, b + c", true },
        // A plus before the first comma: any part will do.
        { "/tree/c.txt", "a + b, c", true },
        { "/tree/d.txt", "a + b, c", false },
        // Parts are trimmed, empty ones dropped, and the folders of a path count.
        { "/tree/docs/inner.txt", " docs ,, ", true },
        { "/tree/x.txt", " , + ", false },
        { "/tree/Upper.TXT", "upper", true },
    };
    for (const Case& c : cases)
        EXPECT_EQ(KPFileTableViewController::fileContains(c.file, c.search), c.matches) << c.file << " / " << c.search;
}

TEST_F(FileBrowser, SearchFiltersTheShownListInListedOrder)
{
    auto level = openTree();
    EXPECT_EQ(shown(*level), (std::vector<std::string> { "docs", "alpha.txt", "beta.log", "gamma.txt" }));
    // The comma accepts either part in any case: alpha.txt and gamma.txt have an a, beta.log has
    // both, and docs has neither in its name.
    level->setSearchText("A,LOG");
    EXPECT_EQ(shown(*level), (std::vector<std::string> { "alpha.txt", "beta.log", "gamma.txt" }));
    // With the plus, beta.log drops out: it has an a but no txt.
    level->setSearchText("a+txt");
    EXPECT_EQ(shown(*level), (std::vector<std::string> { "alpha.txt", "gamma.txt" }));
    // The table has to follow the filtered list, not the full one.
    EXPECT_EQ(rows(*level), 2u);
    level->setSearchText({});
    EXPECT_EQ(level->files().size(), 4u);
}

// Choosing a second file in single mode replaces the first, and this must hold across levels too,
// since the earlier choice may sit in a parent folder that is no longer on screen.
TEST_F(FileBrowser, SingleSelectionReplacesAChoiceMadeOnAnotherLevel)
{
    auto level = openTree(true);
    tap(*level, "alpha.txt");
    tap(*level, "gamma.txt");
    EXPECT_EQ(level->selectedFiles()->count(), 1u);
    EXPECT_TRUE(level->selectedFiles()->contains(Value(String(at("gamma.txt")))));

    // Tapping a folder opens it instead of choosing it, so a new level must now be on top.
    tap(*level, "docs");
    auto inner = top();
    ASSERT_NE(inner, level);
    EXPECT_EQ(inner->folder(), String(at("docs")));
    EXPECT_EQ(shown(*inner), (std::vector<std::string> { "inner.txt", "other.txt" }));
    EXPECT_EQ(inner->selectedFiles(), level->selectedFiles()) << "every level shares one selection";
    // This tap has to displace gamma.txt, which was chosen one level up. It can, because both
    // levels work on the same set.
    tap(*inner, "inner.txt");
    EXPECT_EQ(inner->selectedFiles()->count(), 1u);

    // Done is called on the inner level, yet the answer reaches the one delegate of the browser,
    // and it arrives once.
    inner->done();
    drain();
    EXPECT_EQ(delegate.calls, 1);
    EXPECT_EQ(delegate.chosen, (std::set<std::string> { at("docs/inner.txt") }));
    EXPECT_FALSE(delegate.all);
    EXPECT_FALSE(browser->presentingViewController()) << "the browser dismisses itself";
}

// Three files are tapped but two are chosen, because canSelectFile refuses held.locked. A second
// tap on a chosen file takes it out again.
TEST_F(FileBrowser, MultipleSelectionTogglesAndAsksTheDelegate)
{
    writeText(tree / "held.locked", "l");
    auto level = openTree();
    tap(*level, "alpha.txt");
    tap(*level, "gamma.txt");
    tap(*level, "held.locked");
    EXPECT_EQ(level->selectedFiles()->count(), 2u);
    tap(*level, "alpha.txt");
    EXPECT_EQ(level->selectedFiles()->count(), 1u);
    EXPECT_FALSE(level->tableView().indexPathForSelectedRow()) << "the row itself stays unselected";
    // Called for the layout it forces, not for the count: the cell asked for next must have been
    // built from the current selection.
    rows(*level);
    auto cell = level->tableView().cellForRowAtIndexPath({ 0, rowOf(*level, "gamma.txt") });
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->accessoryType(), TableViewCell::AccessoryType::Checkmark);
}

// The tree lists docs, alpha.txt, beta.log, gamma.txt and held.locked. Select All skips the folder
// and the refused file, which leaves three.
TEST_F(FileBrowser, SelectAllNoneAndInvertWorkOnTheShownFiles)
{
    writeText(tree / "held.locked", "l");
    auto level = openTree(true);
    level->selectAll();
    EXPECT_EQ(level->selectedFiles()->count(), 3u) << "single selection does not limit Select All; folders and "
                                                      "files the delegate refuses are skipped";
    level->setSearchText("alpha");
    // Only alpha.txt is shown here, so only alpha.txt is dropped; beta.log and gamma.txt stay
    // chosen out of sight.
    level->selectNone();
    EXPECT_EQ(level->selectedFiles()->count(), 2u) << "chosen files hidden by the search stay chosen";
    level->setSearchText({});
    // With the full list back, inverting drops beta.log and gamma.txt and takes alpha.txt. The
    // locked file was not chosen either, but it is still refused, so it does not appear.
    level->invertSelection();
    std::set<std::string> chosen;
    for (const Value& file : *level->selectedFiles())
        chosen.insert(file.string().utf8());
    EXPECT_EQ(chosen, (std::set<std::string> { at("alpha.txt") }));
}

// The counter joins the number of chosen files with the sum of their sizes and is empty while
// nothing is chosen. A sum of zero has its own form, "0.0B"; other sums are written with two
// decimals and a space.
TEST_F(FileBrowser, CounterShowsCountAndSummedSize)
{
    auto level = openTree();
    // The toolbar makes its buttons again as its items change.
    auto trashEnabled = [&] {
        presenter->window()->update();
        RefPtr<View> trash = find("trash");
        return trash && static_cast<Button&>(*trash).isEnabled();
    };
    // trashEnabled also answers false when there is no button at all, so the button must be proved
    // present before false can mean disabled.
    ASSERT_TRUE(find("trash"));
    EXPECT_FALSE(trashEnabled());
    EXPECT_EQ(level->selectionCounterText(), "");

    tap(*level, "beta.log");
    EXPECT_EQ(level->selectionCounterText(), "1 | 0.0B");
    EXPECT_TRUE(trashEnabled());
    EXPECT_EQ(static_cast<Label&>(*find("counter")).text(), "1 | 0.0B");
    // Adding 5 and 6 bytes to the empty beta.log gives the 11.00 B expected below.
    tap(*level, "alpha.txt");
    tap(*level, "gamma.txt");
    EXPECT_EQ(level->selectionCounterText(), "3 | 11.00 B");
}

// Both answers return an empty set of files. The flag is what tells them apart: true means
// everything was wanted, false means nothing was, so a delegate has to read it and not just the
// set.
TEST_F(FileBrowser, DoneWithNothingChosenAsksWhetherToReturnAll)
{
    for (bool yes : { false, true }) {
        openTree();
        browser->setPromptToReturnAll(true);
        // The button to tap is named before done() raises the alert, so the answer is ready when
        // the alert appears.
        presenter->tapActionWithTitle(yes ? "Yes" : "No");
        browser->rootLevel()->done();
        ASSERT_TRUE(runUntil([&] { return delegate.calls > 0; }));
        EXPECT_EQ(presenter->lastAlert()->title(), "No Files Chosen");
        EXPECT_EQ(presenter->lastAlert()->message(), "Would you like to choose all files?");
        EXPECT_TRUE(delegate.chosen.empty());
        EXPECT_EQ(delegate.all, yes);
        // Clears the record in place, so that the next round and the cancel below count from zero.
        delegate = {};
    }
    openTree()->cancel();
    drain();
    EXPECT_TRUE(delegate.cancelled);
    EXPECT_EQ(delegate.calls, 1);
}

// With folders only, nothing needs to be chosen: Done answers with the folder of the level it is
// called on. Entering docs and finishing there therefore returns docs, not the root.
TEST_F(FileBrowser, FolderModeReturnsTheFolderOfTheLevel)
{
    auto source = KPLocalFileViewDataSource::sourceWithRootPath(String(tree.string()));
    source->setListFoldersOnly(true);
    auto level = open(source);
    EXPECT_TRUE(level->showFoldersOnly());
    tap(*level, "docs");
    presenter->window()->update();
    EXPECT_TRUE(find("back")) << "deeper levels show the way back";
    top()->done();
    drain();
    EXPECT_EQ(delegate.chosen, (std::set<std::string> { at("docs") }));
}

// Swipe actions are run by index, 0 for Delete and 1 for Rename, so the order checked here is what
// the later calls rely on.
TEST_F(FileBrowser, SwipeRenameAndDeleteThroughTheFolderSource)
{
    auto level = openTree();
    // The file is chosen first so that the test can see the selection follow the rename.
    tap(*level, "alpha.txt");
    size_t row = rowOf(*level, "alpha.txt");
    auto actions = level->tableView().trailingSwipeActions({ 0, row });
    ASSERT_EQ(actions.size(), 2u);
    EXPECT_EQ(actions[0]->title(), "Delete");
    EXPECT_EQ(actions[0]->style(), ContextualAction::Style::Destructive);
    EXPECT_EQ(actions[1]->title(), "Rename");

    presenter->answerPrompt(true, { "summary" });
    ASSERT_TRUE(level->tableView().performTrailingSwipeAction({ 0, row }, 1));
    // An empty answer queue shows that the prompt was answered; the drain after it lets the work
    // that follows the answer finish.
    ASSERT_TRUE(runUntil([&] { return presenter->pendingAnswerCount() == 0; }));
    drain();
    auto prompt = presenter->lastAlert();
    EXPECT_EQ(prompt->title(), "Rename File");
    EXPECT_EQ(prompt->message(), "Type new file name without extension");
    // Sorted again, summary.txt would come after gamma.txt. The entry is replaced where it stands
    // instead, so the row does not jump away from the user.
    EXPECT_EQ(level->files()[row], String(at("summary.txt"))) << "the new name keeps the row's place";
    EXPECT_TRUE(level->selectedFiles()->contains(Value(String(at("summary.txt")))));
    EXPECT_TRUE(std::filesystem::exists(tree / "summary.txt"));

    // A rename the source reports as failed removes the row.
    presenter->answerPrompt(true, { "gamma" });
    // The typed name keeps the extension .txt, and gamma.txt already exists, so the move fails.
    // The entry leaves the selection along with the list, which brings the count to zero.
    ASSERT_TRUE(level->tableView().performTrailingSwipeAction({ 0, rowOf(*level, "summary.txt") }, 1));
    ASSERT_TRUE(runUntil([&] { return presenter->pendingAnswerCount() == 0; }));
    drain();
    EXPECT_EQ(shown(*level), (std::vector<std::string> { "docs", "beta.log", "gamma.txt" }));
    EXPECT_EQ(level->selectedFiles()->count(), 0u);

    // No answer is queued here: Delete from a swipe acts at once, unlike the bulk delete.
    ASSERT_TRUE(level->tableView().performTrailingSwipeAction({ 0, rowOf(*level, "beta.log") }, 0));
    drain();
    EXPECT_EQ(shown(*level), (std::vector<std::string> { "docs", "gamma.txt" }));
    EXPECT_FALSE(std::filesystem::exists(tree / "beta.log"));
}

// The storage lists bare names, not paths, so entries are compared without a folder. The same two
// swipe actions must reach the storage itself, which is checked through fileData and not through
// the disk.
TEST_F(FileBrowser, SwipeRenameAndDeleteThroughTheLocalStorage)
{
    auto storage = KPLocalStorageDataSource::localStorageDataSource();
    ASSERT_EQ(storage->addFile("draft.txt", *Data::create(std::string_view("draft"))), "draft.txt");
    ASSERT_EQ(storage->addFile("old.txt", *Data::create(std::string_view("old"))), "old.txt");
    auto level = open(make<KPLocalStorageFileViewDataSource>());
    presenter->window()->update();
    EXPECT_FALSE(find("trash")) << "no bulk delete for the storage: the trash button is hidden";
    EXPECT_EQ(level->files(), (std::vector<String> { "draft.txt", "old.txt" }));

    presenter->answerPrompt(true, { "final" });
    ASSERT_TRUE(level->tableView().performTrailingSwipeAction({ 0, 0 }, 1));
    ASSERT_TRUE(runUntil([&] { return presenter->pendingAnswerCount() == 0; }));
    drain();
    EXPECT_EQ(level->files(), (std::vector<String> { "final.txt", "old.txt" }));
    // The data must be found under the new name and no longer under the old one, so a copy left
    // behind would be noticed.
    EXPECT_TRUE(storage->fileData("final.txt"));
    EXPECT_FALSE(storage->fileData("draft.txt"));

    ASSERT_TRUE(level->tableView().performTrailingSwipeAction({ 0, 1 }, 0));
    drain();
    EXPECT_EQ(level->files(), (std::vector<String> { "final.txt" }));
    EXPECT_FALSE(storage->fileData("old.txt"));
}

// Bulk delete needs a Yes first. The selection empties once the files are gone, which serves as
// the signal to wait for; docs and beta.log were not chosen and must survive.
TEST_F(FileBrowser, BulkDeleteAsksFirst)
{
    auto level = openTree();
    tap(*level, "alpha.txt");
    tap(*level, "gamma.txt");
    presenter->tapActionWithTitle("Yes");
    level->doTrash();
    ASSERT_TRUE(runUntil([&] { return level->selectedFiles()->count() == 0; }));
    EXPECT_EQ(presenter->lastAlert()->message(), "Do you want to delete selected files?");
    EXPECT_EQ(shown(*level), (std::vector<std::string> { "docs", "beta.log" }));
    EXPECT_FALSE(std::filesystem::exists(tree / "alpha.txt"));
    EXPECT_TRUE(std::filesystem::exists(tree / "docs"));
}

namespace {

// Lists texts that are not paths and previews them from the local storage.
class RemotePreviewSource final : public KPFileViewDataSource {
public:
    bool isFolder(const String&) override { return false; }
    int64_t fileSize(const String&) override { return 1; }
    // Clearing async tells the level that the list is complete. The entry ".." is chosen because,
    // joined to a folder as a file name, it would name that folder's parent.
    std::vector<String> list(const String&, bool& async) override
    {
        async = false;
        return { "..", "notes.txt" };
    }
    String rootPath() const override { return {}; }
    bool isPreviewAvailable(const String&) override { return true; }
    // Whatever entry is asked for, the preview comes from the same stored file, so the content is
    // known even for "..".
    RefPtr<URL> previewURL(const String&) override { return URL::create("lfile:shown.txt"); }
};

} // namespace

TEST_F(FileBrowser, PreviewCopiesOfRemoteFilesLiveInAFolderOfTheirOwn)
{
    ASSERT_EQ(KPLocalStorageDataSource::localStorageDataSource()->addFile("shown.txt", *Data::create(std::string_view("shown"))),
        "shown.txt");
    String documents = Paths::documentsFolder();
    // Serves as a witness: it must still be there after the preview has cleaned up.
    writeText(std::filesystem::path(documents.utf8()) / "keep.txt", "keep");
    auto level = open(make<RemotePreviewSource>());

    // The name ".." once named the documents folder, which the clean-up then deleted.
    level->showPreview("..");
    drain();
    auto preview = RefPtr<KPFilePreviewController>(
        dynamic_cast<KPFilePreviewController*>(level->presentedViewController().get()));
    ASSERT_TRUE(preview);
    // The copy must lie under the temporary folder and carry the fixed name Preview, so the text
    // of the entry has no part in the file name.
    String copy = preview->previewItemURL()->path();
    EXPECT_TRUE(copy.startsWith(KPActionDataSource::temporaryFolder() + "/"));
    EXPECT_EQ(std::filesystem::path(copy.utf8()).filename(), "Preview");
    EXPECT_EQ(OrvexTest::readFile(copy.utf8()), "shown");

    preview->done();
    drain();
    // Closing the preview removes the whole folder around the copy. That folder must therefore
    // belong to this one preview, or the clean-up would take other files with it.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(copy.utf8()).parent_path()));
    EXPECT_EQ(OrvexTest::readFile(std::filesystem::path(documents.utf8()) / "keep.txt"), "keep");
}

namespace {

// Lists later: the first list is incomplete until the test says the folder is ready.
class LateSource final : public KPFileViewDataSource {
public:
    bool isFolder(const String&) override { return false; }
    int64_t fileSize(const String&) override { return 0; }
    // While ready is false, async stays true and the empty result means "not yet", not "no files".
    std::vector<String> list(const String&, bool& async) override
    {
        async = !ready;
        return ready ? std::vector<String> { "/late/one.txt", "/late/two.txt" } : std::vector<String> {};
    }
    String rootPath() const override { return "/late"; }

    bool ready { false };
};

} // namespace

// A level whose list is pending shows one waiting row, and lists again when the source reports a
// change to its own folder.
TEST_F(FileBrowser, WaitsForAnAsynchronousListAndIgnoresOtherFolders)
{
    auto source = make<LateSource>();
    auto level = open(source);
    EXPECT_TRUE(level->isWaitingForList());
    EXPECT_EQ(rows(*level), 1u) << "one waiting row";

    // The source is made ready before the wrong folder is announced, so a level that listed again
    // by mistake would get two files and stop waiting.
    source->ready = true;
    source->delegate()->dataChanged("/elsewhere");
    drain();
    EXPECT_TRUE(level->isWaitingForList());

    // The change is announced from a second thread, as a source working in the background might
    // do. The join makes sure the call has been made before the drain handles what it left for
    // this thread.
    std::thread([&] { source->delegate()->dataChanged("/late"); }).join();
    drain();
    EXPECT_FALSE(level->isWaitingForList());
    EXPECT_EQ(rows(*level), 2u);
}
