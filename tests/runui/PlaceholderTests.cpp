/*
 * Exercises the placeholder screen that covers the host while an action runs, and the progress
 * panels stacked on it. A run context forwards requests for panels to its placeholder, and each
 * progress adapter passes its texts and values on to one panel. Adapter setters may be called on a
 * run thread and reach the panel only when the main loop turns, so the tests drain the loop before
 * looking at labels. Fades, delayed clears and rotation are stepped through in virtual time with
 * `later`.
 */
#include "engine/KPActionPerformerPlaceholder.h"
#include "engine/KPActionPerformerPlaceholder_Progress.h"
#include "engine/KPActionProgressImpl.h"
#include "engine/KPProgressViewController.h"
#include "engine/KPRuntimeActionContext.h"
#include "engine/KPTask.h"
#include "engine/KPTaskProgressImpl.h"
#include "ui/Label.h"
#include "ui/ProgressView.h"
#include "ui/TerminalPresenter.h"
#include "ui/UITestSupport.h"

using namespace Orvex;
using namespace OrvexTest;

namespace {

// Starts each test with an empty placeholder already presented over the root, so panels can be
// added straight away.
class PlaceholderTest : public VirtualTimeUITest {
protected:
    void SetUp() override
    {
        VirtualTimeUITest::SetUp();
        placeholder = KPActionPerformerPlaceholder::placeholderWithHostView(root().view());
        ASSERT_TRUE(root().presentViewController(placeholder, false));
        // The fixed size makes the panel positions predictable: a panel 335 wide sits at x = (1024
        // - 335) / 2 = 344.5.
        placeholder->view()->setFrame({ {}, { 1024, 768 } });
        drain();
    }

    // Lists frames in subview order. A removed panel is still counted until its fade ends, so
    // callers let that time pass before they compare.
    std::vector<Rect> panelFrames() const
    {
        std::vector<Rect> frames;
        for (auto& view : placeholder->view()->subviews())
            frames.push_back(view->frame());
        return frames;
    }

    RefPtr<KPActionPerformerPlaceholder> placeholder;
};

} // namespace

TEST_F(PlaceholderTest, PanelsAreAddedFadedInAndRemovedInOrder)
{
    auto first = placeholder->addActionProgress();
    auto second = placeholder->addActionProgress();
    auto third = placeholder->addActionProgress();
    EXPECT_EQ(placeholder->lastActionProgress(), third);
    placeholder->view()->layoutIfNeeded();
    // Panels are 80 high with 2 between them, and the stack stays centred on y 224. Three reach
    // from 102 to 346; two reach from 143 to 305, so losing one moves the top down by 41, half of
    // 82.
    EXPECT_EQ(panelFrames(),
        (std::vector<Rect> {
            { { 344.5, 102 }, { 335, 80 } }, { { 344.5, 184 }, { 335, 80 } }, { { 344.5, 266 }, { 335, 80 } } }));
    // Keeps the view alive through its removal, so its alpha and superview can still be read
    // afterwards.
    RefPtr<View> secondView = second->actionPerformerPlaceholderProgress()->view();
    EXPECT_EQ(secondView->alpha(), 1);

    // Off the stack at once; the view goes once it has faded out, and the others close the gap.
    placeholder->removeActionProgress(second);
    EXPECT_EQ(placeholder->actionProgressList(), (std::vector<RefPtr<KPActionProgressImpl>> { first, third }));
    // The alpha reads 0 as soon as the fade starts, so it cannot tell when the view is gone. The
    // superview does: still set after 0.4 seconds, cleared by 0.5.
    EXPECT_EQ(secondView->alpha(), 0);
    later(0.4);
    EXPECT_EQ(secondView->superview(), placeholder->view());
    later(0.1);
    EXPECT_FALSE(secondView->superview());
    EXPECT_EQ(panelFrames(), (std::vector<Rect> { { { 344.5, 143 }, { 335, 80 } }, { { 344.5, 225 }, { 335, 80 } } }));

    placeholder->removeActionProgress(third);
    EXPECT_EQ(placeholder->lastActionProgress(), first);
    // One that is no longer on the stack still fades and goes.
    placeholder->removeActionProgress(third);
    later(0.5);
    EXPECT_EQ(panelFrames().size(), 1u);
}

// Separates the two halves of a setter: the adapter stores the value on the calling thread, while
// the panel is changed by a step left for the main loop.
TEST_F(PlaceholderTest, AdapterSettersReachThePanelOnTheMainLoop)
{
    auto progress = placeholder->addActionProgress();
    auto panel = progress->actionPerformerPlaceholderProgress();
    EXPECT_EQ(panel->view()->cornerRadius(), 10);
    std::thread run([&] {
        progress->setTitle("Resizing");
        progress->setSubTitle("photo 1");
        progress->setProgressText("1 of 4");
        progress->setProgress(0.25f);
    });
    // The join guarantees that all four setters have returned, and since the loop has not been
    // drained the panel must still be untouched.
    run.join();
    EXPECT_EQ(progress->title(), String("Resizing")) << "the adapter answers what was set at once";
    EXPECT_TRUE(panel->progressTitle().isEmpty()) << "the panel changes on the main loop";
    drain();
    EXPECT_EQ(panel->lblTitle()->text(), String("Resizing"));
    EXPECT_EQ(panel->lblSubTitle()->text(), String("photo 1"));
    EXPECT_EQ(panel->lblProgress()->text(), String("1 of 4"));
    EXPECT_EQ(panel->progressView()->progress(), 0.25f);
}

// An empty subtitle takes effect only after 0.75 seconds, and a new text within that time cancels
// it. This keeps the label from flickering between two texts.
TEST_F(PlaceholderTest, ClearedSubtitleBlanksOnlyWhenNoTextFollowsSoon)
{
    auto panel = placeholder->addActionProgress()->actionPerformerPlaceholderProgress();
    panel->setProgressSubTitle("first");
    panel->setProgressSubTitle({});
    EXPECT_EQ(panel->progressSubTitle(), String("first"));
    later(0.5);
    panel->setProgressSubTitle("second");
    EXPECT_EQ(panel->progressSubTitle(), String("second"));
    // By now 1.5 seconds have passed since the clear was asked for, so a clear that was still
    // pending would have wiped the second text.
    later(1);
    EXPECT_EQ(panel->progressSubTitle(), String("second")) << "the pending clear was cancelled";

    panel->setProgressSubTitle({});
    // The two steps close in on the delay from both sides: at 0.74 seconds the old text stands, at
    // 0.76 it is gone.
    later(0.74);
    EXPECT_EQ(panel->progressSubTitle(), String("second"));
    later(0.02);
    EXPECT_TRUE(panel->progressSubTitle().isEmpty());
    EXPECT_FALSE(panel->isSubTitleClearPending());
}

TEST_F(PlaceholderTest, RotationDarkensTheViewUntilTheScreenTurnsBack)
{
    // Taken before the rotation, as the reference for both the saved background and the one put
    // back at the end.
    RefPtr<Color> veil = placeholder->view()->backgroundColor();
    placeholder->rotationWillBegin();
    later(0.25);
    EXPECT_EQ(placeholder->view()->backgroundColor()->alpha(), 1);
    EXPECT_EQ(placeholder->savedBackground(), veil);
    placeholder->rotationDidEnd();
    later(0.25);
    EXPECT_EQ(placeholder->view()->backgroundColor(), veil);
    // The saved colour stays: a later rotation does not darken again.
    placeholder->rotationWillBegin();
    later(0.25);
    EXPECT_EQ(placeholder->view()->backgroundColor(), veil);
}

// A context without a placeholder must accept the same calls and do nothing, so that runs with no
// screen need no special handling by their callers.
TEST_F(PlaceholderTest, RunContextForwardsPanelsToItsPlaceholder)
{
    auto context = make<KPRuntimeActionContext>();
    EXPECT_FALSE(context->addActionProgress()) << "no placeholder, no panel";
    EXPECT_FALSE(context->lastActionProgress());
    context->removeActionProgress(nullptr);

    context->setPlaceholder(placeholder.get());
    auto progress = context->addActionProgress();
    ASSERT_TRUE(progress);
    EXPECT_EQ(context->lastActionProgress(), progress);
    EXPECT_EQ(placeholder->actionProgressList().size(), 1u);
    context->removeActionProgress(progress);
    EXPECT_FALSE(context->lastActionProgress());
}

using PlaceholderPresentationTest = VirtualTimeUITest;

// The run's start callback must fire exactly once on either path: after the placeholder is up, or
// at once when there is nowhere to show it.
TEST_F(PlaceholderPresentationTest, RunStartsOncePresentedAndGoesOnWithoutAPlaceholderThatCannotBeShown)
{
    struct Case {
        const char* name;
        // Receives the fixture's presenter so that the first case can hand it back; the other
        // cases ignore it and make one that cannot show the placeholder.
        std::function<RefPtr<Presenter>(RefPtr<ScriptedPresenter>)> presenter;
        bool hasPlaceholder;
    };
    const Case cases[] = {
        { "a screen to cover", [](auto scripted) { return scripted; }, true },
        // A process without screens: nothing to present from.
        { "no root", [](auto) { return make<Presenter>(); }, false },
        // A terminal shows no such screen.
        { "refused", [](auto) { return TerminalPresenter::create(-1, -1); }, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Presenter::setCurrent(c.presenter(presenter));
        auto context = make<KPRuntimeActionContext>();
        int started = 0;
        KPActionPerformerPlaceholder::presentForRun(nullptr, context, [&] { ++started; });
        // With a placeholder the run waits for it to be up; without, nothing holds it.
        EXPECT_EQ(started, c.hasPlaceholder ? 0 : 1);
        drain();
        EXPECT_EQ(started, 1);
        EXPECT_EQ(context->placeholder() != nullptr, c.hasPlaceholder);
        // A panel can be had only where the placeholder was shown, since the context adds panels
        // through it.
        EXPECT_EQ(context->addActionProgress() != nullptr, c.hasPlaceholder);
        if (auto shown = context->placeholder()) {
            EXPECT_EQ(shown->presentingViewController(), presenter->rootViewController());
            // Uncovers the root again, so that the following case does not start with a
            // placeholder still presented.
            root().dismissViewController(false);
            drain();
        }
    }
    // The loop leaves the last case's presenter installed, so the fixture's own one is put back
    // before teardown.
    Presenter::setCurrent(presenter);
}

// A run from no screen, or from a screen that is not shown, covers the screen on top: the root may be
// presenting one already.
TEST_F(PlaceholderPresentationTest, ARunFromNoShownScreenCoversTheScreenOnTop)
{
    auto over = make<ViewController>();
    ASSERT_TRUE(root().presentViewController(over, false));
    drain();
    // The first parent is null and the second was never presented. Both must fall back to the
    // topmost screen, which is `over` and not the root that presents it.
    for (RefPtr<ViewController> parent : { RefPtr<ViewController>(), make<ViewController>() }) {
        SCOPED_TRACE(parent ? "a screen not shown" : "no screen");
        auto context = make<KPRuntimeActionContext>();
        int started = 0;
        KPActionPerformerPlaceholder::presentForRun(parent, context, [&] { ++started; });
        drain();
        EXPECT_EQ(started, 1);
        RefPtr<KPActionPerformerPlaceholder> shown = context->placeholder();
        ASSERT_TRUE(shown);
        EXPECT_EQ(shown->presentingViewController(), over);
        // Dismisses from the placeholder and not from the root, which leaves `over` in place for
        // the second parent.
        shown->dismissViewController(false);
        drain();
    }
    root().dismissViewController(false);
    drain();
}

TEST(ProgressViewController, FileCounterNamesTheFileInWork)
{
    auto screen = KPProgressViewController::newInstance();
    struct Case {
        int64_t count;
        int64_t done;
        const char* text;
    };
    // The number shown is the file being worked on, one more than those done but no more than the
    // count: 2 done of 3 gives 3, 3 done still gives 3, and an empty batch gives 0.
    const Case cases[] = { { 3, 0, "1 of 3" }, { 3, 2, "3 of 3" }, { 3, 3, "3 of 3" }, { 0, 0, "0 of 0" } };
    for (const Case& c : cases) {
        screen->updateFileCount(c.count, c.done);
        EXPECT_EQ(screen->lblProgress()->text(), String(c.text)) << c.done << " of " << c.count << " done";
    }
}

// An adapter whose context already has a panel borrows that panel until `showWithProgress` adds
// one for the task, and `hide` then removes the added one.
TEST_F(PlaceholderTest, TaskReportsIntoTheLoopPanelUntilItShowsItsOwn)
{
    auto context = make<KPRuntimeActionContext>();
    context->setPlaceholder(placeholder.get());
    auto loop = context->addActionProgress();
    loop->setTitle("Repeat with Each");
    auto task = make<KPTask>();
    task->setRuntimeContext(context);
    auto progress = KPTaskProgressImpl::progressWithTask(task);
    EXPECT_FALSE(progress->isDedicatedProgress());

    // The loop's panel: the task's title as its subtitle, the task's progress in its bar.
    progress->setTitle("Resize Image");
    progress->setSubTitle("ignored");
    progress->setProgress(0.5f);
    drain();
    auto loopPanel = loop->actionPerformerPlaceholderProgress();
    EXPECT_EQ(loopPanel->progressTitle(), String("Repeat with Each"));
    EXPECT_EQ(loopPanel->progressSubTitle(), String("Resize Image"));
    EXPECT_EQ(loopPanel->progress(), 0.5f);
    // While the panel is borrowed its subtitle line carries the task's title, so there is no place
    // for a subtitle and the adapter answers null.
    EXPECT_TRUE(progress->subTitle().isNull());
    EXPECT_EQ(progress->title(), String("Resize Image"));

    // Its own panel below the loop's; hiding takes only that one away.
    progress->showWithProgress();
    drain();
    ASSERT_EQ(placeholder->actionProgressList().size(), 2u);
    EXPECT_EQ(progress->actionProgress(), placeholder->lastActionProgress());
    EXPECT_TRUE(progress->isDedicatedProgress());
    progress->setTitle("Upload");
    drain();
    EXPECT_EQ(progress->actionProgress()->actionPerformerPlaceholderProgress()->progressTitle(), String("Upload"));
    // Once the task has its own panel its title goes there, and the loop's panel keeps the last
    // text it was given.
    EXPECT_EQ(loopPanel->progressSubTitle(), String("Resize Image"));
    progress->hide();
    later(0.5);
    // Only the loop's panel is left, and the adapter has let go of the one it added.
    EXPECT_EQ(placeholder->actionProgressList(), (std::vector<RefPtr<KPActionProgressImpl>> { loop }));
    EXPECT_FALSE(progress->actionProgress());
}
