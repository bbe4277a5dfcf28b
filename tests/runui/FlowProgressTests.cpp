/*
 * Runs loop and wait tasks on a virtual clock and compares what the screen shows meanwhile. In the
 * loop tests run() drives a whole workflow on the test's own thread, and LookingTask bodies call
 * back into panelNow(), which reads the newest panel from the placeholder that the fixture
 * presented. The wait test calls perform() on a second thread instead, because the test thread
 * must stay free to advance the clock, drain the main loop and send touches. The two threads meet
 * through the atomic result and the final join().
 */
#include "engine/KPActionPerformerPlaceholder.h"
#include "engine/KPActionPerformerPlaceholder_Progress.h"
#include "engine/KPActionProgressImpl.h"
#include "engine/KPFlatWorkflow.h"
#include "engine/KPLocalActionContext.h"
#include "engine/KPRuntimeActionContext.h"
#include "engine/KPTaskProgress.h"
#include "engine/KPTasks.h"
#include "engine/KPWorkflowRunner.h"
#include "engine/KPWorkflowRunnerClient.h"
#include "support/TaskResultCodes.h"
#include "model/KPAction.h"
#include "model/KPActionIcon.h"
#include "runtime/Array.h"
#include "runtime/Dictionary.h"
#include "tasks/flow/KPTask_Break.h"
#include "tasks/flow/KPTask_ForEach.h"
#include "tasks/flow/KPTask_Wait.h"
#include "tasks/flow/KPTask_While.h"
#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/ProgressOverlay.h"
#include "ui/UITestSupport.h"
#include "ui/Window.h"
#include <thread>

using namespace Orvex;
using namespace OrvexTest;

namespace {

// A body task that looks at the screen as the loop left it.
class LookingTask final : public KPTask {
public:
    explicit LookingTask(std::function<void()> look) : m_look(std::move(look)) { }
    KPTaskResult perform(const RefPtr<KPActionContext>&, const Value&) override
    {
        m_look();
        return KPTaskResult::Success;
    }

private:
    std::function<void()> m_look;
};

class FlowProgressTest : public VirtualTimeUITest {
protected:
    void SetUp() override
    {
        VirtualTimeUITest::SetUp();
        root().view()->setFrame({ {}, { 375, 667 } });
        placeholder = KPActionPerformerPlaceholder::placeholderWithHostView(root().view());
        ASSERT_TRUE(root().presentViewController(placeholder, false));
        drain();
    }

    // Runs the workflow on this thread, which is also the main one, inside the placeholder.
    int32_t run(const std::vector<RefPtr<KPTask>>& tasks, RefPtr<Dictionary> variables = nullptr)
    {
        auto action = KPAction::actionWithUid("5C0B8C1E-6F1A-4E0B-9D55-0F5C3E7A9B11", "Loops", nullptr, 0, nullptr,
            KPTasks::tasksWithTaskArray(tasks), nullptr);
        auto context = KPRuntimeActionContext::initWithAction(action);
        if (variables)
            context->addVariables(*variables);
        KPWorkflowRunner::prepareRunContext(*context, *action);
        context->setPlaceholder(placeholder.get());
        KPFlatWorkflow workflow(KPWorkflowRunner::tasksForRun(*action));
        KPWorkflowRunnerClient client;
        return resultCode(KPWorkflowRunner(*context, workflow, client).run().result);
    }

    // The newest panel as the body sees it: "title|text|progress".
    std::string panelNow()
    {
        // run() holds the main thread for the whole workflow, so main-loop work that is waiting to
        // update the panel is given its turn here.
        drain();
        RefPtr<KPActionProgressImpl> panel = placeholder->lastActionProgress();
        if (!panel)
            return "none";
        auto shown = panel->actionPerformerPlaceholderProgress();
        // The fraction is cut, not rounded: two of three items give 66, not 67.
        return shown->progressTitle().utf8() + "|" + shown->progressText().utf8() + "|" + std::to_string(int(shown->progress() * 100));
    }

    RefPtr<KPActionPerformerPlaceholder> placeholder;
};

} // namespace

TEST_F(FlowProgressTest, LoopsShowAPanelWhileTheyRunAndTakeItAwayAfter)
{
    std::vector<std::string> seen;
    auto look = [&] { return make<LookingTask>([&] { seen.push_back(panelNow()); }); };

    auto each = KPTask_ForEach::forEachWithLoopVariable("x", "items", { look() });
    // x has no value yet when the loop is entered, so $(x) expands to nothing and the title stays
    // "Photos of " for all three items.
    each->setProgressTitle("Photos of $(x)");
    auto items = Dictionary::create({ { Value(String("items")), Value(Array::create({ Value(String("a")), Value(String("b")), Value(String("c")) })) } });
    EXPECT_EQ(run({ each }, items), 0);
    // The title is expanded once, at entry.
    EXPECT_EQ(seen, (std::vector<std::string> { "Photos of |1 of 3|33", "Photos of |2 of 3|66", "Photos of |3 of 3|100" }));
    // The panel may take a moment to go, so half a virtual second passes before the list is
    // checked.
    later(0.5);
    EXPECT_TRUE(placeholder->actionProgressList().empty());

    // A While knows no length: its panel shows the title only. BREAK takes the panel away too.
    seen.clear();
    // The condition never turns false; the break ends the loop in its first pass, right after the
    // one look.
    auto repeat = KPTask_While::whileWithExpression("true", { look(), make<KPTask_Break>() });
    repeat->setProgressTitle("Polling");
    EXPECT_EQ(run({ repeat }), 0);
    EXPECT_EQ(seen, (std::vector<std::string> { "Polling||0" }));
    later(0.5);
    EXPECT_TRUE(placeholder->actionProgressList().empty());

    // With "showProgress" off there is no panel.
    seen.clear();
    each->setShowProgress(false);
    EXPECT_EQ(run({ each }, items), 0);
    // Three entries show that the body still ran for each item; only the panel is absent.
    EXPECT_EQ(seen, (std::vector<std::string> { "none", "none", "none" }));
}

TEST_F(FlowProgressTest, WaitShowsItsDisplayUntilTappedOrCancelled)
{
    struct Case {
        const char* name;
        bool cancel;
        int32_t result;
    };
    const Case cases[] = { { "tap on the ring", false, 0 }, { "cancel button", true, 2 } };
    auto window = presenter->window();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto wait = KPTask::newTask<KPTask_Wait>(1);
        // Far longer than the test means to let pass, so it is the touch that has to end the wait.
        wait->setTimeInterval(30);
        auto context = make<KPRuntimeActionContext>();
        // -1 stands for "still running". The run thread writes the result while the test thread
        // polls it, hence the atomic.
        std::atomic<int32_t> result { -1 };
        std::thread thread([&] {
            result = static_cast<int32_t>(resultCode(wait->perform(context, {})));
            wait->cleanupAfterPerform();
            RunLoop::main().wake();
        });
        // The clock is virtual: the run thread moves on only when the test advances it, in real steps.
        auto settle = [this](std::function<bool()> done) {
            // At most 400 rounds of 5 ms, about two real seconds, before giving up. done() is
            // called once more for the return value, so a condition that advances the clock does
            // so one extra time.
            for (int step = 0; step < 400 && !done(); ++step) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                drain();
            }
            return done();
        };
        RefPtr<KPTaskProgress> display;
        RefPtr<ProgressOverlay> overlay;
        ASSERT_TRUE(settle([&] {
            display = wait->progress();
            overlay = display ? display->progressHUD() : nullptr;
            return overlay && overlay->detailsLabel().text() == String("tap to continue");
        }));
        EXPECT_EQ(overlay->label().text(), String("Waiting..."));
        EXPECT_EQ(overlay->mode(), ProgressOverlay::Mode::AnnularDeterminate);
        EXPECT_FALSE(display->cancelButtonHidden());
        // The overlay already has its texts but stays hidden at first; after one more virtual
        // second it must be visible.
        EXPECT_TRUE(overlay->isHidden());
        later(1);
        EXPECT_FALSE(overlay->isHidden());
        // The bar fills as the wait goes on.
        ASSERT_TRUE(settle([&] {
            Clock::advance(std::chrono::milliseconds(500));
            return overlay->progress() > 0;
        }));
        EXPECT_EQ(result, -1);

        // Layout has to be current before rectangles are converted into the window coordinates
        // that the touches use.
        window->update();
        overlay->layoutIfNeeded();
        if (c.cancel) {
            Rect button = overlay->button().convertRectToView(overlay->button().bounds(), nullptr);
            Point inside { button.origin.x + 2, button.origin.y + 2 };
            window->sendTouch(9, TouchPhase::Began, inside);
            window->sendTouch(9, TouchPhase::Ended, inside);
        } else {
            Rect ring = overlay->convertRectToView(overlay->progressRect(), nullptr);
            window->tap({ ring.origin.x + ring.size.width / 2, ring.origin.y + ring.size.height / 2 });
        }
        // Within a step of half a second.
        Clock::advance(std::chrono::milliseconds(500));
        EXPECT_TRUE(settle([&] { return result != -1; }));
        // join() would block if the wait were still going, since nothing here advances the clock
        // during it. Cancelling by hand lets the thread finish.
        if (result == -1)
            wait->progressCancelled();
        // The result is stored before cleanupAfterPerform() runs, so only the join guarantees that
        // the cleanup is over; the drain then handles what it left for the main loop.
        thread.join();
        EXPECT_EQ(result, c.result);
        drain();
        EXPECT_TRUE(overlay->isHidden());
    }
}
