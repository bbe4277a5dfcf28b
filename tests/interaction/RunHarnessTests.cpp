// The harness's runs end when a test stops waiting for them: a run held by a screen nobody answers is
// cancelled and fails its test, rather than hanging until ctest kills the whole program.

#include "InteractionTestSupport.h"
#include "runtime/Array.h"
#include "tasks/interaction/KPTask_ChoiceAlert.h"
#include "utilities/KPChoice.h"
#include <gtest/gtest-spi.h>

using namespace Orvex;
using namespace OrvexTest;

namespace {

class RunHarness : public FlowTest { };

} // namespace

TEST_F(RunHarness, ARunThatDoesNotEndInTimeIsCancelledAndFailsTheTest)
{
    scripted();
    auto alert = KPTask::newTask<KPTask_ChoiceAlert>(1);
    alert->setItems(Array::create({ Value(KPChoice::choiceWithName("Go on", Value("go"))) }));
    auto run = startWithVariables(FlowTest::makeAction({ alert }), {});
    ASSERT_TRUE(runLoopUntil(RunLoop::main(), [&] { return bool(scripted().lastAlert()); }));

    bool ended = true;
    EXPECT_NONFATAL_FAILURE(ended = run->finish(std::chrono::milliseconds(200)), "the run did not end within 200 ms");
    EXPECT_FALSE(ended);
    EXPECT_TRUE(run->finished());
}
