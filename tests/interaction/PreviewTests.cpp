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
