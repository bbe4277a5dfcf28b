/*
 * Tests the Pop-up Message task, which shows a title and a text in a progress overlay for two
 * seconds and then lets the action go on. The run has a thread of its own while the test serves
 * the main loop and moves a virtual clock, so the two seconds are checked without waiting for
 * them. The second test covers the style names and the way the task's text changes its description
 * and its need for input.
 */
#include "flowtasks/FlowTaskProbes.h"
#include "InteractionTestSupport.h"
#include "engine/KPTaskProgress.h"
#include "runtime/Clock.h"
#include "support/VirtualClock.h"
#include "tasks/interaction/KPTask_PopupMessage.h"
#include "ui/ScriptedPresenter.h"

using namespace Orvex;
using namespace OrvexTest;

namespace {

class PopupMessageTask : public FlowTest { };

} // namespace

TEST_F(PopupMessageTask, ShowsTheExpandedTextsForTwoSecondsThenGoesOn)
{
    struct Case {
        const char* name;
        const char* text;
        Value input;
        int64_t style;
        const char* subTitle;
    };
    const Case cases[] = {
        { "own text, done mark", "Saved $(what)", Value(), KPTask_PopupMessage::Completed, "Saved notes" },
        { "the input's text, not expanded", nullptr, Value("$(what) 42"), KPTask_PopupMessage::Text, "$(what) 42" },
        { "failure mark", "No $(what)", Value(), KPTask_PopupMessage::Failed, "No notes" },
    };
    scripted();
    // Must be in place before the first run starts, because the display time is measured on this
    // clock and passes only when the test advances it.
    VirtualClock clock(Date(800000000));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto task = make<KPTask_PopupMessage>();
        task->setTitle("For $(what)");
        task->setMessageStyle(c.style);
        if (c.text)
            task->setDefaultValue(Value(c.text));
        auto action = FlowTest::makeAction({ task });
        auto arguments = Dictionary::create({ { "what", Value("notes") }, { "$current", c.input } });
        ThreadedRun run([action, arguments] { return FlowTest::run(action, arguments.get()); });
        // The text identifies the overlay of this case. Waiting for it makes sure that the message
        // is up before the clock is moved.
        ASSERT_TRUE(runLoopUntil(RunLoop::main(), [&] {
            RefPtr<KPTaskProgress> overlay = task->progress();
            return overlay && overlay->subTitle() == String(c.subTitle);
        }));
        EXPECT_EQ(task->progress()->title(), String("For notes"));
        // The clock goes to 1.9 seconds, where the run must still be waiting, and then by 0.2 to
        // 2.1 seconds, past the limit of 2.
        Clock::advance(std::chrono::duration<double>(1.9));
        // The condition is never true, so this serves the main loop for 50 real milliseconds and
        // gives a run that ends too early the time to show it.
        runLoopUntil(RunLoop::main(), [] { return false; }, std::chrono::milliseconds(50));
        EXPECT_FALSE(run.finished());
        Clock::advance(std::chrono::duration<double>(0.2));
        ASSERT_TRUE(run.finish());
        EXPECT_EQ(int64_t(run.result().outcome.result), 0);
    }
}

TEST_F(PopupMessageTask, StylesAndDescription)
{
    EXPECT_EQ(KPTask_PopupMessage::messageStyleName(Value(int64_t(1))), String("Completed"));
    // A number without a style gives a null string, not a default name.
    EXPECT_TRUE(KPTask_PopupMessage::messageStyleName(Value(int64_t(3))).isNull());
    auto task = make<KPTask_PopupMessage>();
    // Without a text of its own the task shows the input, and the description says so. Setting
    // "Done" turns both around.
    EXPECT_TRUE(task->takesInput());
    EXPECT_EQ(task->description(), String("Show input popup message"));
    task->setDefaultValue(Value("Done"));
    EXPECT_EQ(task->description(), String("Show popup message \"Done\""));
    EXPECT_FALSE(task->takesInput());
    EXPECT_TRUE(task->showProgress());
}
