// Files dropped onto a launcher action: one folder a drop, safe names, removal after the run, and the
// items that could not be read shown while the others still run the action. The tile grid takes drops
// onto its tiles: the target under the items, a folder opened after resting on it, and the hand-over.
#include "LauncherTestSupport.h"

#include "launcher/KPActionsViewDropTarget.h"
#include "launcher/KPActionsViewV2.h"
#include "launcher/KPDroppedItems.h"
#include "loop/RunLoop.h"
#include "model/KPActionDataSource.h"
#include "model/KPActionFolder.h"
#include "net/URL.h"
#include "runtime/Array.h"
#include "runtime/Data.h"
#include "utilities/KPDataValueHolder.h"
#include "utilities/KPImageValueHolder.h"
#include "image/Bitmap.h"
#include "image/Image.h"
#include "image/ImageCodec.h"
#include <set>
#include "support/LoopbackHTTPServer.h"
#include "ui/AlertController.h"
#include "ui/DeviceProfile.h"
#include "ui/ScriptedPresenter.h"
#include "ui/Window.h"
#include <filesystem>
#include <functional>
#include <fstream>

using namespace Orvex;
using namespace LauncherTest;

namespace {

// The name keeps the last part of the path, loses leading dots and trailing dots and spaces, and
// has control characters replaced by underscores. If nothing is left, as with "..", a fixed name
// takes its place.
TEST(DroppedItems, NamesAreSafeToCreateInTheDropsFolder)
{
    struct Case {
        const char* dropped;
        const char* name;
    } cases[] = {
        { "/home/a/report.txt", "report.txt" },
        { "../../etc/passwd", "passwd" },
        { "..", "Dropped Item" },
        { "", "Dropped Item" },
        { ".profile", "profile" },
        { "line\nbreak\t.txt", "line_break_.txt" },
        { "trailing. . ", "trailing" },
    };
    for (const auto& entry : cases)
        EXPECT_EQ(KPDroppedItems::sanitizedFileName(entry.dropped).utf8(), entry.name) << entry.dropped;
    // 150 characters of two bytes make 300 bytes, well over the limit of 200.
    std::string longName;
    for (int i = 0; i < 150; ++i)
        longName += "\xc3\xa9";
    String cut = KPDroppedItems::sanitizedFileName(String::fromUTF8(longName + ".txt"));
    EXPECT_LE(cut.utf8().size(), 200u);
    // The long part has two bytes a character and the ending has four, so an odd size would mean
    // that a character was cut in half.
    EXPECT_EQ(cut.utf8().size() % 2, 0u) << "cut between characters";
}

// A grid in a window over the store: "Files" takes PDF files, "Plain" takes nothing, "Tools" is a folder.
class DropsOnAGrid : public FavoritesTest {
protected:
    // Takes a function instead of a grid, so that the grid is built after the presenter, the
    // device profile and the actions are in place.
    explicit DropsOnAGrid(const std::function<RefPtr<KPActionsView>()>& makeGrid)
        : m_presenter(ScriptedPresenter::create())
    {
        // Alerts go to this presenter, where a test can read the last one.
        Presenter::setCurrent(m_presenter);
        DeviceProfile::setCurrent("phone-375");
        m_files = addAction("Files");
        m_files->setAcceptFileExtensions("pdf");
        m_plain = addAction("Plain");
        m_folder = KPActionFolder::actionFolderWithUid("folder-uid", "Tools", nullptr);
        m_folder->setSlot(2);
        m_store->addAction(m_folder, nullptr);
        m_window = make<Window>(Rect { {}, { 375, 600 } });
        m_grid = makeGrid();
        m_window->addSubview(m_grid);
        m_grid->setActionDataSource(m_store.get());
        m_grid->setActionsViewDelegate(&m_recorder);
        m_grid->layoutIfNeeded();
    }
    ~DropsOnAGrid() override
    {
        // The recorder is declared after the grid and is destroyed before it, so the grid must let
        // go of its delegate here.
        m_grid->setActionsViewDelegate(nullptr);
        Presenter::setCurrent(nullptr);
    }

    // Gives window coordinates, as drops are made on the window. The null view stands for the
    // window in the conversion. The slot must lie within the laid out pages.
    Point centreOfSlot(int32_t slot)
    {
        Rect frame = m_grid->layoutAttributesForItemAtIndexPath({ 0, size_t(slot) })->frame;
        return m_grid->convertPointToView({ frame.origin.x + frame.size.width / 2, frame.origin.y + frame.size.height / 2 }, nullptr);
    }
    // A file as the window system offers it: its own type and a file link.
    static RefPtr<ItemProvider> droppedFile(const std::filesystem::path& path)
    {
        auto item = ItemProvider::create();
        RefPtr<URL> link = URL::fileURLWithPath(String(path.string()));
        // The link is made from the path alone, so an item can point to a file that does not
        // exist. That shows up when the item is read, not when it is dropped.
        item->registerItem("com.adobe.pdf", [link](String*) { return Value(link); });
        item->registerItem("public.file-url", [link](String*) { return Value(link); });
        return item;
    }
    // The folder argument lets two files have the same name. The directories are made first, since
    // opening a stream does not create them, and the stream closes at the end of its statement, so
    // the text is on disk before the path is returned.
    std::filesystem::path write(const char* folder, const char* name, const char* text)
    {
        auto path = m_root.path() / "outside" / folder / name;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path) << text;
        return path;
    }
    // The count is the total since the test began and not since the last wait, because take()
    // leaves the scheduled runs in place.
    bool waitForRuns(size_t count)
    {
        return OrvexTest::runLoopUntil(RunLoop::main(), [&] { return m_recorder.scheduled.size() >= count; });
    }
    // What a run handed over held under the variable.
    Value dropped(size_t run, const char* variable = "$current") const { return m_recorder.scheduled.at(run).first->get(Value(String(variable))); }

    RefPtr<ScriptedPresenter> m_presenter;
    RefPtr<KPAction> m_files;
    RefPtr<KPAction> m_plain;
    RefPtr<KPActionBase> m_folder;
    RefPtr<Window> m_window;
    // Held as the base type, so that the paged grid and the tile grid can share this fixture.
    RefPtr<KPActionsView> m_grid;
    GridRecorder m_recorder;
};

// The paged grid, with a drop target added as `orvex launcher` adds one.
class DroppedFiles : public DropsOnAGrid {
protected:
    DroppedFiles()
        : DropsOnAGrid([] { return make<KPActionsView>(Rect { {}, { 375, 508 } }); })
        , m_target(KPActionsViewDropTarget::install(*m_grid))
    {
    }

    RefPtr<KPActionsViewDropTarget> m_target;
};

// The drop is accepted at once and its items are read afterwards, so the test waits for the run.
// Both readable files have the same name and must end up side by side in one folder.
TEST_F(DroppedFiles, EachDropHasItsOwnFolderGoneAfterTheRun)
{
    auto first = write("one", "notes.pdf", "first");
    auto second = write("two", "notes.pdf", "second");
    auto missing = m_root.path() / "outside" / "gone.pdf";
    // The missing file is in the middle, so a failure must not stop the item after it.
    EXPECT_EQ(m_window->drop({ droppedFile(first), droppedFile(missing), droppedFile(second) }, centreOfSlot(0)), DropOperation::Copy);
    ASSERT_TRUE(waitForRuns(1));
    EXPECT_EQ(m_recorder.take(), "drop on Files");
    // A scheduled run is a pair: the variables handed to the action, and the delegate that is to
    // be told when the run ends.
    auto [variables, runDelegate] = m_recorder.scheduled.front();
    auto* list = variables->get(Value(String("$current"))).as<Array>();
    ASSERT_TRUE(list);
    ASSERT_EQ(list->count(), 2u) << "the readable items still run the action";
    EXPECT_EQ(variables->get(Value(String("action_in"))), variables->get(Value(String("$current"))));
    // A set, so that the order in which the items were read does not matter.
    std::set<std::string> names;
    std::filesystem::path folder;
    std::string contents;
    for (const auto& value : *list) {
        auto* link = value.as<URL>();
        ASSERT_TRUE(link && link->isFileURL());
        std::filesystem::path copy(link->path().utf8());
        names.insert(copy.filename().string());
        contents += OrvexTest::readFile(copy);
        // The folder is still empty for the first copy, and later copies must lie beside it.
        EXPECT_TRUE(folder.empty() || folder == copy.parent_path()) << "one folder for the drop";
        folder = copy.parent_path();
    }
    EXPECT_EQ(names, (std::set<std::string> { "notes.pdf", "notes 2.pdf" }));
    // The two texts may come in either order, so their joined length is compared: 5 + 6 = 11.
    EXPECT_EQ(contents.size(), std::string("firstsecond").size());
    EXPECT_NE(folder.string().find("/Temp/"), std::string::npos);
    RefPtr<AlertController> alert = m_presenter->lastAlert();
    ASSERT_TRUE(alert) << "the unread item is shown";
    EXPECT_NE(alert->message().utf8().find("gone.pdf"), std::string::npos);

    // A second drop while the first run goes on: a folder of its own.
    EXPECT_EQ(m_window->drop({ droppedFile(first) }, centreOfSlot(0)), DropOperation::Copy);
    ASSERT_TRUE(waitForRuns(2));
    auto* single = m_recorder.scheduled.back().first->get(Value(String("$current"))).as<URL>();
    ASSERT_TRUE(single) << "one item is handed on alone";
    EXPECT_NE(std::filesystem::path(single->path().utf8()).parent_path(), folder);

    // The recorder runs nothing, so the test reports the end of the run itself through the
    // delegate it was given.
    auto* run = dynamic_cast<KPActionPerformerDelegate*>(runDelegate.get());
    ASSERT_TRUE(run);
    // The first drop's run is still open here, with two folders on disk. The parked end comes
    // before the final one, because the final one removes the folder.
    run->performEnded(nullptr, 3);
    EXPECT_TRUE(std::filesystem::exists(folder)) << "a parked run still needs its files";
    run->performEnded(nullptr, 0);
    EXPECT_FALSE(std::filesystem::exists(folder));
    EXPECT_TRUE(std::filesystem::exists(single->path().utf8())) << "the other drop keeps its files";
}

TEST_F(DroppedFiles, OnlyAnActionThatTakesTheItemsIsATarget)
{
    // A real PDF that Files would take, so a refusal below is due to the target and not to the
    // item.
    auto file = write("one", "notes.pdf", "text");
    struct Case {
        int32_t slot;
        DropOperation operation;
    } cases[] = {
        { 1, DropOperation::Forbidden }, // takes no files
        { 2, DropOperation::Forbidden }, // a folder
        { 7, DropOperation::Forbidden }, // an empty place
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.slot);
        EXPECT_EQ(m_window->drop({ droppedFile(file) }, centreOfSlot(entry.slot)), entry.operation);
    }
    // Longer than the second after which a folder under resting items would open, so a late
    // opening would be noticed.
    pass(1.5);
    EXPECT_EQ(m_recorder.take(), "") << "no run and no folder opened";

    // Nothing readable: nothing runs, and the person is told.
    EXPECT_EQ(m_window->drop({ droppedFile(m_root.path() / "gone.pdf") }, centreOfSlot(0)), DropOperation::Copy);
    // The drop was accepted by type. That the file is missing is found while reading, so the alert
    // comes later from the main loop.
    EXPECT_TRUE(OrvexTest::runLoopUntil(RunLoop::main(), [&] { return m_presenter->lastAlert() != nullptr; }));
    EXPECT_EQ(m_presenter->lastAlert()->title().utf8(), "Nothing Dropped");
    EXPECT_TRUE(m_recorder.scheduled.empty());
}

// The tile grid, which takes drops of its own.
class TileDrops : public DropsOnAGrid {
protected:
    // No drop target is added here, as this grid brings its own. The cast is sound because the
    // function above builds that very class.
    TileDrops()
        : DropsOnAGrid([] { return make<KPActionsViewV2>(Rect { {}, { 375, 600 } }); })
        , m_tiles(static_cast<KPActionsViewV2*>(m_grid.get()))
    {
    }

    // A second pointer to the grid that the base class owns, so it is valid as long as m_grid is.
    KPActionsViewV2* m_tiles;
};

TEST_F(TileDrops, ItemsLetGoOverATileRunItsActionWithThem)
{
    auto file = droppedFile(write("one", "notes.pdf", "text"));
    EXPECT_EQ(m_window->drop({ file }, centreOfSlot(0)), DropOperation::Copy);
    ASSERT_TRUE(waitForRuns(1));
    EXPECT_EQ(m_recorder.take(), "drop on Files");
    // A single item arrives on its own and not in a list.
    auto* copy = dropped(0).as<URL>();
    ASSERT_TRUE(copy && copy->isFileURL());
    EXPECT_EQ(std::filesystem::path(copy->path().utf8()).filename(), "notes.pdf");
    EXPECT_EQ(dropped(0, "action_in"), dropped(0));
    EXPECT_FALSE(m_tiles->dropTarget().dropTargetAction()) << "the target goes with the drop";

    // Bytes without a file keep the name the dragged item suggests.
    auto bytes = ItemProvider::withItem(Value(Data::create(std::string_view("%PDF-1.4"))), "com.adobe.pdf");
    bytes->setSuggestedName("Itinerary.pdf");
    EXPECT_EQ(m_window->drop({ bytes }, centreOfSlot(0)), DropOperation::Copy);
    ASSERT_TRUE(waitForRuns(2));
    // Without a file there is no link to hand over, so the bytes come in a holder that carries the
    // suggested name and the type.
    auto* holder = dropped(1).as<KPDataValueHolder>();
    ASSERT_TRUE(holder);
    EXPECT_EQ(holder->name().utf8(), "Itinerary.pdf");
    EXPECT_EQ(holder->uti().utf8(), "com.adobe.pdf");

    // A tile that takes nothing, a folder and an empty place take no drop, and no folder opens.
    for (int32_t slot : { 1, 2, 3 }) {
        SCOPED_TRACE(slot);
        EXPECT_EQ(m_window->drop({ file }, centreOfSlot(slot)), DropOperation::Forbidden);
    }
    pass(1.5);
    EXPECT_EQ(m_recorder.take(), "drop on Files") << "only the first two drops ran";
}

TEST_F(TileDrops, PhotosDroppedTogetherRunTheActionOnceWithTheirImages)
{
    auto photos = addAction("Photos");
    photos->setAcceptFileExtensions("png");
    // The accepted types were set after the store took the action, so the store is told, and the
    // grid is then laid out again to give the new action a tile.
    m_store->updateAction(photos, nullptr);
    m_grid->updatePageCount();
    m_grid->layoutIfNeeded();
    // A real encoded picture, because the items have to arrive as image holders.
    RefPtr<Data> png = ImageCodec::encodePNG(*Image::create(Bitmap::create(4, 4), 1));
    ASSERT_TRUE(png);
    std::vector<RefPtr<ItemProvider>> items;
    for (const char* name : { "Beach.png", "Hills.png", "Lake.png" }) {
        auto item = ItemProvider::withItem(Value(png), "public.png");
        item->setSuggestedName(name);
        items.push_back(item);
    }
    // The slot is asked from the store, as it was chosen there when the action was added.
    EXPECT_EQ(m_window->drop(items, centreOfSlot(m_store->slotForAction(photos.get()))), DropOperation::Copy);
    // Three items and one run: the action gets them together as a list.
    ASSERT_TRUE(waitForRuns(1));
    EXPECT_EQ(m_recorder.take(), "drop on Photos");
    auto* list = dropped(0).as<Array>();
    ASSERT_TRUE(list);
    ASSERT_EQ(list->count(), 3u);
    std::set<std::string> names;
    for (const auto& value : *list) {
        auto* holder = value.as<KPImageValueHolder>();
        ASSERT_TRUE(holder);
        names.insert(holder->name().utf8());
    }
    EXPECT_EQ(names, (std::set<std::string> { "Beach.png", "Hills.png", "Lake.png" }));
}

// Text arrives as text, whether as bytes, as a file to read or as a web link to read; a link arrives as
// a link; an action that takes anything takes the first type the item offers.
TEST_F(TileDrops, TextAndLinksArriveAsTheirValues)
{
    OrvexTest::LoopbackHTTPServer web;
    // The server knows this one path, so any other answers 404, which the last part of the test
    // relies on. The check mark takes three bytes in UTF-8 and shows whether the answer is decoded
    // as such.
    web.server().Get("/note", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("from the web \xe2\x9c\x93", "text/plain");
    });
    web.start();
    auto anything = addAction("Anything");
    // The star takes any type, even though the list also names one.
    anything->setAcceptFileExtensions("pdf,*");
    m_store->updateAction(anything, nullptr);
    auto notes = addAction("Notes");
    notes->setAcceptFileExtensions("txt");
    m_store->updateAction(notes, nullptr);
    auto links = addAction("Links");
    links->setAcceptFileExtensions("url");
    m_store->updateAction(links, nullptr);
    m_grid->updatePageCount();
    m_grid->layoutIfNeeded();
    RefPtr<URL> textFile = URL::fileURLWithPath(String(write("text", "note.txt", "from a file").string()));
    struct Case {
        RefPtr<KPAction> action;
        RefPtr<ItemProvider> item;
        std::string expected;
    } cases[] = {
        { notes, ItemProvider::withItem(Value(Data::create(std::string_view("caf\xc3\xa9"))), "public.plain-text"), "caf\xc3\xa9" },
        { notes, ItemProvider::withItem(Value(textFile), "public.plain-text"), "from a file" },
        { notes, ItemProvider::withItem(Value(URL::create(web.base() + "/note")), "public.plain-text"), "from the web \xe2\x9c\x93" },
        { links, ItemProvider::withItem(Value(String("https://example.com/page?q=1")), "public.url"), "link https://example.com/page?q=1" },
        { anything, ItemProvider::withItem(Value(String("just words")), "public.plain-text"), "just words" },
    };
    // Counts the runs so far, as waitForRuns() expects a total. The run just made is at index run
    // - 1.
    size_t run = 0;
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.expected);
        EXPECT_EQ(m_window->drop({ entry.item }, centreOfSlot(m_store->slotForAction(entry.action.get()))), DropOperation::Copy);
        ASSERT_TRUE(waitForRuns(++run));
        EXPECT_EQ(m_recorder.take(), "drop on " + entry.action->name().utf8());
        Value value = dropped(run - 1);
        // A link is written with a prefix, so that a link and a text with the same characters
        // cannot be confused.
        if (auto* link = value.as<URL>())
            EXPECT_EQ("link " + link->absoluteString().utf8(), entry.expected);
        else
            EXPECT_EQ(value.isString() ? value.string().utf8() : value.description().utf8(), entry.expected);
    }

    // A web link that answers with an error brings nothing: the person is told, and nothing runs.
    auto missing = ItemProvider::withItem(Value(URL::create(web.base() + "/gone")), "public.plain-text");
    EXPECT_EQ(m_window->drop({ missing }, centreOfSlot(m_store->slotForAction(notes.get()))), DropOperation::Copy);
    // None of the drops before raised an alert, so the first one to appear belongs to this drop.
    ASSERT_TRUE(OrvexTest::runLoopUntil(RunLoop::main(), [&] { return m_presenter->lastAlert() != nullptr; }));
    EXPECT_EQ(m_presenter->lastAlert()->title().utf8(), "Nothing Dropped");
    EXPECT_NE(m_presenter->lastAlert()->message().utf8().find("/gone: the server answered 404"), std::string::npos)
        << m_presenter->lastAlert()->message().utf8();
    // Still five, the number of table rows, so the failed item started nothing.
    EXPECT_EQ(m_recorder.scheduled.size(), run);
}

TEST_F(TileDrops, TheTargetFollowsTheItemsAndAFolderTargetOpensAfterASecond)
{
    // The target is called directly, because dropping on the window would finish the drop, while
    // this test needs items that hover.
    auto interaction = m_grid->dropInteractions().front();
    auto& target = m_tiles->dropTarget();
    auto item = ItemProvider::withItem(Value(String("https://example.com/a.pdf")), "com.adobe.pdf");
    // Moves the same item to a slot's centre with a session of its own and returns what the target
    // would allow there.
    auto hover = [&](int32_t slot) {
        auto session = make<DropSession>(std::vector<RefPtr<ItemProvider>> { item }, centreOfSlot(slot));
        return target.dropInteractionSessionDidUpdate(*interaction, *session);
    };
    EXPECT_EQ(hover(0), DropOperation::Copy);
    EXPECT_EQ(target.dropTargetAction().get(), m_files.get());
    EXPECT_EQ(m_grid->highlightedAction().get(), m_files.get());
    // Refusing a drop and clearing the target are separate: an empty place refuses but keeps the
    // last target, while a folder refuses and clears it.
    EXPECT_EQ(hover(3), DropOperation::Forbidden) << "an empty place";
    EXPECT_EQ(m_grid->highlightedAction().get(), m_files.get()) << "an empty place keeps the target";
    EXPECT_EQ(hover(2), DropOperation::Forbidden) << "a folder";
    EXPECT_FALSE(target.dropTargetAction());
    EXPECT_FALSE(m_grid->highlightedAction());

    // A folder made the target opens once it has rested there a second, unless the target changed.
    target.setDropTargetAction(m_folder);
    // The folder loses its place after 0.9 seconds. By the next check 1.4 seconds have gone, so a
    // timer still running for it would have opened it.
    pass(0.9);
    target.setDropTargetAction(m_files);
    pass(0.5);
    EXPECT_EQ(m_recorder.take(), "");
    // The wait starts from zero: nothing after 0.9 seconds, open after 1.1.
    target.setDropTargetAction(m_folder);
    pass(0.9);
    EXPECT_EQ(m_recorder.take(), "");
    pass(0.2);
    EXPECT_EQ(m_recorder.take(), "open Tools");
}

TEST_F(TileDrops, TheDelegateIsToldOfTheSession)
{
    // Off unless asked for, so that the other tests see their drop calls without the session
    // calls.
    m_recorder.recordsDropSessions = true;
    auto interaction = m_grid->dropInteractions().front();
    auto& target = m_tiles->dropTarget();
    auto item = ItemProvider::withItem(Value(String("https://example.com/a.pdf")), "com.adobe.pdf");
    auto session = make<DropSession>(std::vector<RefPtr<ItemProvider>> { item }, centreOfSlot(0));
    target.dropInteractionSessionDidEnter(*interaction, *session);
    EXPECT_EQ(target.dropInteractionSessionDidUpdate(*interaction, *session), DropOperation::Copy);
    EXPECT_EQ(m_recorder.take(), "drop started, drop moved");
    target.dropInteractionSessionDidExit(*interaction, *session);
    EXPECT_EQ(m_recorder.take(), "drop finished");
    EXPECT_FALSE(target.dropTargetAction()) << "leaving the grid clears the target";
    EXPECT_FALSE(m_grid->highlightedAction());
    // The end is reported even though the exit was already, so a delegate can hear "drop finished"
    // twice for one session and must cope with that.
    target.dropInteractionSessionDidEnd(*interaction, *session);
    EXPECT_EQ(m_recorder.take(), "drop finished");
}

// Asking for an install decides the kind of call, and asking to perform adds the run to it.
// Without an install the data goes through the ordinary drop. Data for a directory also takes the
// action out of the favorites.
TEST_F(TileDrops, DroppedDataInstallsOrRunsTheActionAsAsked)
{
    auto& target = m_tiles->dropTarget();
    Value data(String("Pack the charger"));
    struct Case {
        bool directory;
        bool install;
        bool perform;
        const char* call;
        bool staysAFavorite;
    } cases[] = {
        { false, true, true, "install Files initialized and run", true },
        { false, true, false, "install Files initialized", true },
        { true, false, true, "drop on Files", false },
        { false, false, true, "drop on Files", true },
    };
    size_t runs = 0;
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.call);
        // Set again for each row, because the directory row clears it and the next row expects it
        // to be on.
        m_files->setIncludeInFavorites(true);
        target.performDrop(m_files, entry.directory, data, entry.install, entry.perform);
        // Read directly and before the main loop turns, to show that performDrop() returns before
        // the delegate is called.
        EXPECT_TRUE(m_recorder.calls.empty()) << "handed on from the main loop";
        ASSERT_TRUE(waitForRuns(++runs));
        EXPECT_EQ(m_recorder.take(), entry.call);
        // The data must arrive unchanged under both variable names, whether it came with an
        // install or a plain drop.
        EXPECT_EQ(dropped(runs - 1), data);
        EXPECT_EQ(dropped(runs - 1, "action_in"), data);
        EXPECT_EQ(m_files->includeInFavorites(), entry.staysAFavorite);
    }
}

} // namespace
