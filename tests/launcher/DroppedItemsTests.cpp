// Files dropped onto a launcher action: one folder a drop, safe names, removal after the run, and the
// items that could not be read shown while the others still run the action.
#include "LauncherTestSupport.h"

#include "launcher/KPActionsViewDropTarget.h"
#include "launcher/KPDroppedItems.h"
#include "loop/RunLoop.h"
#include "model/KPActionDataSource.h"
#include "model/KPActionFolder.h"
#include "net/URL.h"
#include "runtime/Array.h"
#include "ui/AlertController.h"
#include "ui/DeviceProfile.h"
#include "ui/ScriptedPresenter.h"
#include "ui/Window.h"
#include <filesystem>
#include <fstream>

using namespace Orvex;
using namespace LauncherTest;

namespace {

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
    std::string longName;
    for (int i = 0; i < 150; ++i)
        longName += "\xc3\xa9";
    String cut = KPDroppedItems::sanitizedFileName(String::fromUTF8(longName + ".txt"));
    EXPECT_LE(cut.utf8().size(), 200u);
    EXPECT_EQ(cut.utf8().size() % 2, 0u) << "cut between characters";
}

class DroppedFiles : public FavoritesTest {
protected:
    DroppedFiles()
        : m_presenter(ScriptedPresenter::create())
    {
        Presenter::setCurrent(m_presenter);
        DeviceProfile::setCurrent("phone-375");
        m_files = addAction("Files");
        m_files->setAcceptFileExtensions("pdf");
        m_plain = addAction("Plain");
        auto folder = KPActionFolder::actionFolderWithUid("folder-uid", "Tools", nullptr);
        folder->setSlot(2);
        m_store->addAction(folder, nullptr);
        m_window = make<Window>(Rect { {}, { 375, 600 } });
        m_grid = make<KPActionsView>(Rect { {}, { 375, 508 } });
        m_window->addSubview(m_grid);
        m_grid->setActionDataSource(m_store.get());
        m_grid->setActionsViewDelegate(&m_recorder);
        m_target = KPActionsViewDropTarget::install(*m_grid);
        m_grid->layoutIfNeeded();
    }
    ~DroppedFiles() override
    {
        m_grid->setActionsViewDelegate(nullptr);
        Presenter::setCurrent(nullptr);
    }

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
        item->registerItem("com.adobe.pdf", [link](String*) { return Value(link); });
        item->registerItem("public.file-url", [link](String*) { return Value(link); });
        return item;
    }
    std::filesystem::path write(const char* folder, const char* name, const char* text)
    {
        auto path = m_root.path() / "outside" / folder / name;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path) << text;
        return path;
    }
    bool waitForRuns(size_t count)
    {
        return OrvexTest::runLoopUntil(RunLoop::main(), [&] { return m_recorder.scheduled.size() >= count; });
    }

    RefPtr<ScriptedPresenter> m_presenter;
    RefPtr<KPAction> m_files;
    RefPtr<KPAction> m_plain;
    RefPtr<Window> m_window;
    RefPtr<KPActionsView> m_grid;
    RefPtr<KPActionsViewDropTarget> m_target;
    GridRecorder m_recorder;
};

TEST_F(DroppedFiles, EachDropHasItsOwnFolderGoneAfterTheRun)
{
    auto first = write("one", "notes.pdf", "first");
    auto second = write("two", "notes.pdf", "second");
    auto missing = m_root.path() / "outside" / "gone.pdf";
    EXPECT_EQ(m_window->drop({ droppedFile(first), droppedFile(missing), droppedFile(second) }, centreOfSlot(0)), DropOperation::Copy);
    ASSERT_TRUE(waitForRuns(1));
    EXPECT_EQ(m_recorder.take(), "drop on Files");
    auto [variables, runDelegate] = m_recorder.scheduled.front();
    auto* list = variables->get(Value(String("$current"))).as<Array>();
    ASSERT_TRUE(list);
    ASSERT_EQ(list->count(), 2u) << "the readable items still run the action";
    EXPECT_EQ(variables->get(Value(String("action_in"))), variables->get(Value(String("$current"))));
    std::set<std::string> names;
    std::filesystem::path folder;
    std::string contents;
    for (const auto& value : *list) {
        auto* link = value.as<URL>();
        ASSERT_TRUE(link && link->isFileURL());
        std::filesystem::path copy(link->path().utf8());
        names.insert(copy.filename().string());
        contents += OrvexTest::readFile(copy);
        EXPECT_TRUE(folder.empty() || folder == copy.parent_path()) << "one folder for the drop";
        folder = copy.parent_path();
    }
    EXPECT_EQ(names, (std::set<std::string> { "notes.pdf", "notes 2.pdf" }));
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

    auto* run = dynamic_cast<KPActionPerformerDelegate*>(runDelegate.get());
    ASSERT_TRUE(run);
    run->performEnded(nullptr, 3);
    EXPECT_TRUE(std::filesystem::exists(folder)) << "a parked run still needs its files";
    run->performEnded(nullptr, 0);
    EXPECT_FALSE(std::filesystem::exists(folder));
    EXPECT_TRUE(std::filesystem::exists(single->path().utf8())) << "the other drop keeps its files";
}

TEST_F(DroppedFiles, OnlyAnActionThatTakesTheItemsIsATarget)
{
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
    pass(1.5);
    EXPECT_EQ(m_recorder.take(), "") << "no run and no folder opened";

    // Nothing readable: nothing runs, and the person is told.
    EXPECT_EQ(m_window->drop({ droppedFile(m_root.path() / "gone.pdf") }, centreOfSlot(0)), DropOperation::Copy);
    EXPECT_TRUE(OrvexTest::runLoopUntil(RunLoop::main(), [&] { return m_presenter->lastAlert() != nullptr; }));
    EXPECT_EQ(m_presenter->lastAlert()->title().utf8(), "Nothing Dropped");
    EXPECT_TRUE(m_recorder.scheduled.empty());
}

} // namespace
