#include "InteractionTestSupport.h"
#include "engine/KPRuntimeActionContext.h"
#include "fs/FileSystem.h"
#include "fs/PathText.h"
#include "net/URL.h"
#include "runtime/Array.h"
#include "runtime/Data.h"
#include "services/KPFilePreviewController.h"
#include "tasks/interaction/KPTask_Preview.h"
#include "ui/AlertController.h"
#include <cstdlib>
#include <filesystem>
#include <fstream>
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

TEST_F(PreviewTask, ShowsEachFileInTurnAndRemovesThemAfterwards)
{
    auto task = make<KPTask_Preview>();
    task->setLocalInVariable("notes=\"memo\",other,binary");
    auto run = startWithVariables(FlowTest::makeAction({ task }),
        { { "notes", Value("first text") }, { "other", Value(Array::create({ Value("second"), Value("third") })) },
            { "binary", unpreviewableBytes() } });
    std::vector<String> names;
    RefPtr<KPFilePreviewController> previous;
    for (int shown = 0; shown < 3; ++shown) {
        auto preview = shownPreview(previous);
        ASSERT_TRUE(preview);
        String path = preview->previewItemURL()->path();
        names.push_back(PathText::lastPathComponent(path).substring(0, 4));
        EXPECT_TRUE(FileSystem::fileExists(path));
        preview->done();
        previous = preview;
    }
    ASSERT_TRUE(run->finish());
    EXPECT_EQ(int64_t(run->result().outcome.result), 0);
    // The quoted name names the first value's file; the others are "noname".
    EXPECT_EQ(names, (std::vector<String> { "memo", "nona", "nona" }));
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
