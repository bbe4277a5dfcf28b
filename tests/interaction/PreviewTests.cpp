#include "InteractionTestSupport.h"
#include "engine/KPRuntimeActionContext.h"
#include "fs/FileSystem.h"
#include "fs/PathText.h"
#include "net/URL.h"
#include "runtime/Array.h"
#include "runtime/Data.h"
#include "services/KPFilePreviewController.h"
#include "tasks/interaction/KPTask_Preview.h"
#include "support/LoopbackHTTPServer.h"
#include "ui/AlertController.h"
#include "ui/Label.h"
#include "ui/ScreenDriver.h"
#include "ui/Window.h"
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sys/resource.h>

using namespace Orvex;
using namespace OrvexTest;

namespace {

class PreviewTask : public FlowTest {
public:
    // The preview on screen, once it is up; null when none came in time.
    RefPtr<KPFilePreviewController> shownPreview(const RefPtr<KPFilePreviewController>& after)
    {
        RefPtr<KPFilePreviewController> shown;
        runLoopUntil(RunLoop::main(), [&] {
            for (const auto& screen : scripted().presentedControllers()) {
                auto* preview = dynamic_cast<KPFilePreviewController*>(screen.get());
                if (preview && preview != after.get() && preview->presentingViewController())
                    shown = preview;
            }
            return bool(shown);
        });
        return shown;
    }

    // Whether the run's temporary folder holds nothing (or is gone).
    static bool temporaryFilesGone(const RunResult& run)
    {
        String folder = run.context->temporaryFolder();
        if (folder.isNull() || !FileSystem::fileExists(folder))
            return true;
        auto entries = FileSystem::contentsOfDirectory(folder);
        return !entries || entries->empty();
    }

    static Value unpreviewableBytes()
    {
        return Value(Data::create(std::string_view("\xff\xfe\x00\xc3\x28", 5)));
    }
};

} // namespace

// Every file that can be previewed is on one screen, which steps through them; the files go once it
// is closed.
TEST_F(PreviewTask, ShowsAllFilesOnOneScreenAndRemovesThemAfterwards)
{
    scripted();
    auto task = make<KPTask_Preview>();
    task->setLocalInVariable("notes=\"memo\",other,binary");
    scripted();
    auto run = startWithVariables(FlowTest::makeAction({ task }),
        { { "notes", Value("first text") }, { "other", Value(Array::create({ Value("second"), Value("third") })) },
            { "binary", unpreviewableBytes() } });
    auto preview = shownPreview(nullptr);
    ASSERT_TRUE(preview);
    ASSERT_EQ(preview->numberOfPreviewItems(), 3u);
    ScreenDriver driver(scripted().window());
    auto shownTitle = [&] {
        scripted().window()->update();
        auto title = driver.findByIdentifier("previewTitle");
        auto count = driver.findByIdentifier("previewCount");
        return (title ? static_cast<Label&>(*title).text().substring(0, 4) : String()) + " "
            + (count ? static_cast<Label&>(*count).text() : String());
    };
    std::vector<String> seen { shownTitle() };
    for (int step = 0; step < 2; ++step) {
        EXPECT_TRUE(FileSystem::fileExists(preview->previewItemURL()->path()));
        ASSERT_TRUE(driver.tapIdentifier("nextItem"));
        seen.push_back(shownTitle());
    }
    // The quoted name names the first value's file; the others are "noname".
    EXPECT_EQ(seen, (std::vector<String> { "memo 1 of 3", "nona 2 of 3", "nona 3 of 3" }));
    ASSERT_TRUE(driver.tapIdentifier("previousItem"));
    EXPECT_EQ(shownTitle(), String("nona 2 of 3"));
    ASSERT_TRUE(driver.tapIdentifier("done"));
    ASSERT_TRUE(run->finish());
    EXPECT_EQ(int64_t(run->result().outcome.result), 0);
    EXPECT_EQ(scripted().presentedControllers().size(), 1u);
    EXPECT_TRUE(temporaryFilesGone(run->result()));
}

// Files are made one at a time under the progress display: its fraction follows them, and cancelling
// stops before the next file, with no screen and 2.
TEST_F(PreviewTask, ProgressFollowsTheFilesAndCancelStopsBeforeTheNext)
{
    std::mutex lock;
    std::condition_variable released;
    bool release = false;
    std::atomic<int> slowAsked { 0 };
    std::atomic<int> lastAsked { 0 };
    LoopbackHTTPServer server;
    server.server().Get("/slow.txt", [&](const httplib::Request&, httplib::Response& response) {
        ++slowAsked;
        std::unique_lock hold(lock);
        released.wait_for(hold, std::chrono::seconds(20), [&] { return release; });
        response.set_content("slow", "text/plain");
    });
    server.server().Get("/last.txt", [&](const httplib::Request&, httplib::Response& response) {
        ++lastAsked;
        response.set_content("last", "text/plain");
    });
    server.start();

    scripted();
    auto task = make<KPTask_Preview>();
    task->setLocalInVariable("files");
    auto files = Array::create({ Value("first"), Value(server.base() + "/slow.txt"), Value(server.base() + "/last.txt") });
    auto run = startWithVariables(FlowTest::makeAction({ task }), { { "files", Value(files) } });
    ASSERT_TRUE(waitUntil([&] { return slowAsked.load() > 0; }));
    // The first of three files is made.
    ASSERT_TRUE(runLoopUntil(RunLoop::main(), [&] {
        auto shown = task->progress();
        return shown && std::abs(shown->progress() - 1.0f / 3) < 0.01;
    }));
    task->progressCancelled();
    {
        std::lock_guard hold(lock);
        release = true;
    }
    released.notify_all();
    ASSERT_TRUE(run->finish());
    EXPECT_EQ(int64_t(run->result().outcome.result), 2);
    EXPECT_EQ(lastAsked.load(), 0);
    EXPECT_TRUE(scripted().presentedControllers().empty());
    EXPECT_TRUE(temporaryFilesGone(run->result()));
}

TEST_F(PreviewTask, NothingToShowGivesTheMessageAndLeavesNoFiles)
{
    auto task = make<KPTask_Preview>();
    task->setLocalInVariable("binary");
    scripted().tapActionWithTitle("OK");
    auto run = runWithVariables(FlowTest::makeAction({ task }), { { "binary", unpreviewableBytes() } });
    EXPECT_EQ(int64_t(run->outcome.result), 0);
    ASSERT_TRUE(scripted().lastAlert());
    EXPECT_EQ(scripted().lastAlert()->message(), String(KPTask_Preview::noItemsMessage));
    EXPECT_TRUE(temporaryFilesGone(*run));
}

TEST(PreviewFiles, AreJudgedByTheirHeadNeverReadWhole)
{
    namespace fs = std::filesystem;
    TemporaryDirectory folder;
    auto write = [&](const char* name, const std::string& bytes) {
        std::ofstream(folder.path() / name, std::ios::binary) << bytes;
        return String((folder.path() / name).string());
    };
    // Text longer than the head, cut there inside a two-byte character, is still text; bytes that are
    // no text past the head are judged by the head alone.
    std::string text = std::string((1 << 20) - 1, 'a') + "\xc3\xa9" + std::string(1 << 20, 'b');
    EXPECT_TRUE(KPTask_Preview::canPreviewFile(write("long.txt", text)));
    EXPECT_FALSE(KPTask_Preview::canPreviewFile(write("noise.bin", std::string(2 << 20, '\xff'))));
    EXPECT_TRUE(KPTask_Preview::canPreviewFile(write("small.txt", "short")));

    // A file of 8 GB (sparse: it takes no disk) in a process that may map 4 GB: read whole, it could not
    // be judged at all.
    String huge = write("huge.txt", std::string(2 << 20, 'c'));
    fs::resize_file(huge.utf8(), uint64_t(8) << 30);
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // The sanitizers' shadow memory needs more address space than any such limit leaves.
    EXPECT_TRUE(KPTask_Preview::canPreviewFile(huge));
#else
    auto judgeWithin4GB = [&] {
        rlimit limit { uint64_t(4) << 30, uint64_t(4) << 30 };
        setrlimit(RLIMIT_AS, &limit);
        std::_Exit(KPTask_Preview::canPreviewFile(huge) ? 0 : 1);
    };
    EXPECT_EXIT(judgeWithin4GB(), ::testing::ExitedWithCode(0), "");
#endif
}
