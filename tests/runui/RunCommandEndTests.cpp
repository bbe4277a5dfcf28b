// `orvex run` returns only once its run has taken every end step: a process that ends while the run
// thread is still in them tears down what that thread uses.

#include "HostCommands.h"
#include "engine/KPActionPerformer.h"
#include "engine/KPActionPerformerDelegate.h"
#include "loop/RunLoop.h"
#include "services/KPOrvexSupport.h"
#include "support/ScopedEnvironment.h"
#include "support/TestSupport.h"
#include "ui/Presenter.h"
#include <atomic>
#include <fstream>
#include <gtest/gtest.h>

using namespace Orvex;
using namespace OrvexTest;
namespace fs = std::filesystem;

namespace {

constexpr const char* endingAction = R"({
  "$class$" : "KPAction",
  "uid" : "4B2D8E10-6C3A-4E7F-9A21-0D5B7C3E8F42",
  "shortUID" : "ending",
  "name" : "Ending",
  "runtimeTasks" : { "$class$" : "KPTasks", "tasks" : [ ] }
})";

// A delegate of the performer, told after the run's own delegate: its end step needs the main loop.
class SlowEndStep final : public Object, public KPActionPerformerDelegate {
public:
    void performEnded(KPRuntimeActionContext*, int64_t) override
    {
        RunLoop::performOnMainAndWait([] { });
        finished = true;
    }
    std::atomic<bool> finished { false };
};

} // namespace

TEST(RunCommandEnd, ReturnsOnlyOnceTheRunHasTakenItsEndSteps)
{
    TemporaryDirectory root;
    ScopedEnvironment environment({ { "ORVEX_HOME", root.path().c_str() }, { "DISPLAY", nullptr }, { "WAYLAND_DISPLAY", nullptr } });
    fs::path file = root.path() / "ending.action";
    std::ofstream(file) << endingAction;
    ASSERT_EQ(importCommand({ file.string() }), 0);

    auto step = make<SlowEndStep>();
    auto performer = KPActionPerformer::actionPerformer();
    performer->addDelegate(step);
    const char* command[] = { "orvex", "--headless", "run", "ending", "--yes" };
    int status = hostMain(5, const_cast<char**>(command));
    bool finishedBeforeReturn = step->finished.load();
    // A run thread left waiting for the main loop is served before the test goes on.
    runLoopUntil(RunLoop::main(), [&] { return step->finished.load(); }, std::chrono::seconds(5));
    performer->removeDelegate(step.get());
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(finishedBeforeReturn);
    EXPECT_FALSE(performer->isRunThreadBusy());

    while (RunLoop::main().runOnce()) { }
    Presenter::setCurrent(nullptr);
    KPOrvexSupport::setOrvexSupport(nullptr);
}
