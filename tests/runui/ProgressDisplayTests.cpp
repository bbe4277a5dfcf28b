/*
 * Covers the overlay that reports progress, from the basic display through the per-task display to
 * the adapter that run threads talk to. Calls on a display become steps on the main loop, so a
 * test first drains the loop and then moves virtual time forward. A plain `show` adds a hidden
 * overlay that becomes visible after one second, while outcomes and popups appear at once and
 * leave by themselves. A display can also use a small spinner in a host view instead, and the end
 * of a task's perform takes down what it left showing.
 */
#include "engine/KPActionPerformerPlaceholder.h"
#include "engine/KPActionProgressImpl.h"
#include "engine/KPInlaidProgressView.h"
#include "engine/KPInlaidViewHost.h"
#include "engine/KPProgress.h"
#include "engine/KPRuntimeActionContext.h"
#include "engine/KPScreenProgressDisplay.h"
#include "engine/KPTaskProgress.h"
#include "engine/KPTaskProgressImpl.h"
#include "engine/KPTasks.h"
#include "haptics/HapticFeedback.h"
#include "model/KPAction.h"
#include "model/KPActionIcon.h"
#include "model/KPSettings.h"
#include "runtime/WeakPtr.h"
#include "ui/ActivityIndicatorView.h"
#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/ProgressOverlay.h"
#include "ui/UITestSupport.h"
#include "ui/Window.h"
#include <atomic>
#include <thread>

using namespace Orvex;
using namespace OrvexTest;

namespace {

class ProgressDisplayTest : public VirtualTimeUITest {
protected:
    void SetUp() override
    {
        VirtualTimeUITest::SetUp();
        // Gives the root a known size, so that the hit test point used below lies inside it.
        root().view()->setFrame({ {}, { 375, 667 } });
    }

    // Every overlay on the root, visible or not.
    std::vector<RefPtr<ProgressOverlay>> overlays() const
    {
        std::vector<RefPtr<ProgressOverlay>> found;
        for (auto& view : presenter->rootViewController()->view()->subviews()) {
            if (auto* overlay = dynamic_cast<ProgressOverlay*>(view.get()))
                found.push_back(overlay);
        }
        return found;
    }
    // An overlay in its grace time is already a subview but hidden, so it does not count here
    // although `overlays` returns it.
    bool anyVisible() const
    {
        for (auto& overlay : overlays()) {
            if (!overlay->isHidden())
                return true;
        }
        return false;
    }
};

// A task whose continue and cancel are counted.
class CountingTask final : public KPTask {
public:
    explicit CountingTask(bool cancellable) : m_cancellable(cancellable) { }
    // Decides whether the task's display offers its cancel button.
    bool canCancel() const override { return m_cancellable; }
    void progressContinued() override { ++continued; }
    void progressCancelled() override { ++cancelled; }
    // Read directly by the tests, which drain the main loop first so that a tap has been passed on
    // to the task.
    int continued { 0 };
    int cancelled { 0 };

private:
    bool m_cancellable;
};

// A screen with room for one small view.
class RecordingHost final : public Object, public KPInlaidViewHost {
public:
    Size inlaidViewSize() const override { return { 24, 24 }; }
    bool acceptsInlaidView(const View&) const override { return true; }
    RefPtr<View> inlaidView() const override { return m_view; }
    // Logs every call, including a clear when nothing is set, so a test can count redundant ones.
    // The old view leaves the holder before the new one is stored, which keeps at most one view in
    // it.
    void setInlaidView(RefPtr<View> view) override
    {
        calls.push_back(view ? "set" : "clear");
        if (m_view)
            m_view->removeFromSuperview();
        m_view = std::move(view);
        if (m_view)
            holder->addSubview(m_view);
    }
    RefPtr<View> holder = make<View>();
    std::vector<std::string> calls;

private:
    RefPtr<View> m_view;
};

} // namespace

// Walks one display through a show that is cancelled in time and then a show that lasts. The same
// object must be usable again after `hide`.
TEST_F(ProgressDisplayTest, AnOverlayHiddenWithinItsGraceTimeIsNeverSeen)
{
    auto display = KPProgress::progressWithUserInterfaceStyle(2);
    display->show();
    drain();
    ASSERT_EQ(overlays().size(), 1u);
    EXPECT_EQ(overlays()[0]->style(), ProgressOverlay::Style::Dark);
    // At 0.9 seconds the one-second grace time is still running; `hide` has to cancel the pending
    // appearance, not just hide what is visible.
    later(0.9);
    EXPECT_FALSE(anyVisible());
    display->hide();
    later(2);
    EXPECT_FALSE(anyVisible());
    EXPECT_TRUE(overlays().empty());
    EXPECT_TRUE(display->hidden());

    // Still wanted after the grace time: shown.
    display->show();
    display->setTitle("Uploading");
    display->setSubTitle("photo 1");
    later(1.0);
    EXPECT_TRUE(anyVisible());
    EXPECT_FALSE(display->hidden());
    EXPECT_EQ(display->title(), String("Uploading"));
    EXPECT_EQ(display->subTitle(), String("photo 1"));
    // A value turns the spinner into a ring; there is no progress text.
    EXPECT_EQ(display->progressHUD()->mode(), ProgressOverlay::Mode::Indeterminate);
    // A first value switches the mode from spinner to ring. The mode is checked after draining,
    // since the change is carried out on the main loop.
    display->setProgress(0.5f);
    display->setProgressText("ignored");
    drain();
    EXPECT_EQ(display->progressHUD()->mode(), ProgressOverlay::Mode::AnnularDeterminate);
    EXPECT_EQ(display->progress(), 0.5f);
    EXPECT_TRUE(display->progressText().isNull());
    display->hide();
    drain();
    EXPECT_TRUE(overlays().empty());
}

// The display follows only its newest overlay: one it stops following while still wanted would stay up
// for good, catching every touch. One that shows an outcome runs its course.
TEST_F(ProgressDisplayTest, ANewOverlayTakesTheLastOneDownUnlessItShowsItsOutcome)
{
    auto display = KPProgress::progressWithUserInterfaceStyle(0);
    display->show();
    // Waiting 1.5 seconds passes the grace time, so the first overlay is really visible when the
    // second `show` replaces it.
    later(1.5);
    display->show();
    later(1.5);
    display->hide();
    later(2);
    EXPECT_FALSE(anyVisible());
    EXPECT_TRUE(overlays().empty());

    // These three calls are queued before the loop turns. The second `show` must leave the overlay
    // marked as done alone, so there are two: the outcome first, then a new one.
    display->show();
    display->done();
    display->show();
    // At half a second the outcome, which lasts one second, is still up and the new overlay is
    // still in its grace time.
    later(0.5);
    ASSERT_EQ(overlays().size(), 2u);
    EXPECT_EQ(overlays()[0]->label().text(), String("Done"));
    EXPECT_FALSE(overlays()[0]->isHidden());
    // Reaches only the newer overlay. The outcome ends by its own timer, which has run out when
    // another second has passed.
    display->hide();
    later(1);
    EXPECT_TRUE(overlays().empty());

    // A popup after a show is a new overlay too.
    display->show();
    later(1.5);
    // Has to take down the visible overlay as well as show its own text. The popup lasts one
    // second, so after 1.5 nothing may be left.
    display->popup("Saved", "");
    later(1.5);
    EXPECT_FALSE(anyVisible());
}

TEST_F(ProgressDisplayTest, DoneAndFailedShowTheirMarkAtOnceForTheirTime)
{
    struct Case {
        // A pointer to the finishing method, so that both outcomes go through the same steps with
        // their own title and duration.
        void (KPProgress::*finish)();
        const char* title;
        const char* image;
        double duration;
    };
    const Case cases[] = { { &KPProgress::done, "Done", "progress_checkmark", 1.0 },
        { &KPProgress::failed, "Failed", "progress_failed", 0.75 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        auto display = KPProgress::progressWithUserInterfaceStyle(0);
        // As a run's end feedback does: show and finish at once, well within the grace time.
        display->show();
        (display.get()->*c.finish)();
        drain();
        // Held by the test because the overlay leaves its superview when its time is up and is
        // still examined after that.
        RefPtr<ProgressOverlay> overlay = display->progressHUD();
        ASSERT_TRUE(overlay);
        EXPECT_FALSE(overlay->isHidden());
        EXPECT_EQ(overlay->label().text(), String(c.title));
        EXPECT_EQ(overlay->mode(), ProgressOverlay::Mode::CustomView);
        ASSERT_TRUE(overlay->customView());
        EXPECT_EQ(overlay->customView()->frame().size, (Size { 37, 37 })) << c.image;
        // The point is near the root's corner. No hit at all is accepted, as is any view outside
        // the overlay; only the overlay catching the touch is wrong.
        RefPtr<View> hit = root().view()->hitTest({ 20, 20 });
        EXPECT_TRUE(!hit || !hit->isDescendantOfView(*overlay)) << "the mark lets touches through to the screen";
        // Checks the duration from both sides: for `done` visible at 0.99 seconds and hidden at
        // 1.00, for `failed` at 0.74 and 0.75.
        later(c.duration - 0.01);
        EXPECT_FALSE(overlay->isHidden());
        later(0.01);
        EXPECT_TRUE(overlay->isHidden());
        EXPECT_FALSE(overlay->superview());
    }
}

// What the performer and worker tasks report through the installed display reaches the overlay.
TEST_F(ProgressDisplayTest, TheInstalledScreenDisplayShowsWhatItIsToldOnTheOverlay)
{
    // Installing sets how `create` makes displays for the whole process. It is undone right after
    // the one call that needs it; the display already made goes on working.
    KPScreenProgressDisplay::install();
    RefPtr<KPProgressDisplay> display = KPProgressDisplay::create();
    KPProgressDisplay::install(nullptr, nullptr);
    ASSERT_TRUE(display);
    EXPECT_NE(display.get(), KPProgressDisplay::sharedInstance().get());

    display->setTitle("Sum of Squares");
    display->show();
    display->failed();
    drain();
    EXPECT_EQ(display->state(), KPProgressDisplay::State::Failed);
    // The outcome's text replaces the title on the overlay only, and the display still answers the
    // title it was given.
    EXPECT_EQ(display->title(), String("Sum of Squares"));
    ASSERT_EQ(overlays().size(), 1u);
    EXPECT_FALSE(overlays()[0]->isHidden());
    EXPECT_EQ(overlays()[0]->label().text(), String("Failed"));
    later(0.75);
    EXPECT_FALSE(anyVisible());

    // Texts given before `show`, as the performer's waiting warning gives them, are on the new overlay.
    RefPtr<KPProgressDisplay> warning = make<KPScreenProgressDisplay>(KPProgress::progressWithUserInterfaceStyle(0));
    warning->setTitle("Sum of Squares");
    warning->setSubTitle("Waiting for background action...");
    warning->show();
    // This overlay comes from a plain `show`, so its texts can be seen only after the one-second
    // grace time.
    later(1);
    ASSERT_EQ(overlays().size(), 1u);
    EXPECT_FALSE(overlays()[0]->isHidden());
    EXPECT_EQ(overlays()[0]->label().text(), String("Sum of Squares"));
    EXPECT_EQ(overlays()[0]->detailsLabel().text(), String("Waiting for background action..."));
    warning->hide();
    drain();
}

// A plain popup stays for one second and a message for two. The message's callback must run once,
// and only after the overlay is hidden.
TEST_F(ProgressDisplayTest, PopupsShowAtOnceAndMessagesCallBackOnceAsTheyHide)
{
    auto display = KPProgress::progressWithUserInterfaceStyle(0);
    display->popup("Copied", "3 items");
    drain();
    RefPtr<ProgressOverlay> popup = display->progressHUD();
    ASSERT_TRUE(popup);
    EXPECT_FALSE(popup->isHidden());
    EXPECT_EQ(popup->mode(), ProgressOverlay::Mode::Text);
    EXPECT_EQ(popup->detailsLabel().text(), String("3 items"));
    later(1);
    EXPECT_TRUE(popup->isHidden());

    int calls = 0;
    bool hiddenWhenCalled = false;
    // Reads the state from inside the callback, which proves the order: a callback made before
    // hiding would record false.
    display->popupMessage("Saved", "to Files", [&](KPProgress& shown) {
        ++calls;
        hiddenWhenCalled = shown.hidden();
    });
    // The message is still up at 1.99 seconds and has called back at 2.00; the five seconds after
    // that would reveal a second call.
    later(1.99);
    EXPECT_EQ(calls, 0);
    later(0.01);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(hiddenWhenCalled);
    later(5);
    EXPECT_EQ(calls, 1);

    display->popupFailedMessage("Not saved", "disk full", [&](KPProgress&) { ++calls; });
    drain();
    // The failed message shows a mark in a custom view, where the plain popup has only text.
    EXPECT_EQ(display->progressHUD()->mode(), ProgressOverlay::Mode::CustomView);
    later(2);
    EXPECT_EQ(calls, 2);

    // Where nothing is presented nothing is shown, and the caller still hears back.
    Presenter::setCurrent(nullptr);
    auto lone = KPProgress::progressWithUserInterfaceStyle(0);
    lone->popupMessage("Saved", {}, [&](KPProgress&) { ++calls; });
    lone->show();
    later(2);
    // The third call proves that the callback does not depend on an overlay: code waiting for it
    // would otherwise never continue.
    EXPECT_EQ(calls, 3);
    EXPECT_FALSE(lone->progressHUD());
    EXPECT_TRUE(lone->hidden());
}

// A second start while the timer runs is ignored, so only the first block's number may turn up in
// `fired`.
TEST_F(ProgressDisplayTest, UpdateTimerKeepsItsFirstBlockUntilHidden)
{
    auto display = KPProgress::progressWithUserInterfaceStyle(0);
    display->show();
    std::vector<int> fired;
    display->startProgressUpdateTimer([&] { fired.push_back(1); });
    display->startProgressUpdateTimer([&] { fired.push_back(2); });
    // Carries out the queued start before time moves, so that each of the three steps of 0.25
    // seconds covers one full interval.
    drain();
    for (int step = 0; step < 3; ++step)
        later(0.25);
    EXPECT_EQ(fired, (std::vector<int> { 1, 1, 1 }));
    display->hide();
    later(1);
    // A whole second after `hide` would allow four more firings; the count staying at 3 shows that
    // the timer was stopped.
    EXPECT_EQ(fired.size(), 3u);
}

// With a host set, the display puts its spinner in the host's view, sized to what the host allows,
// and adds no overlay to the root.
TEST_F(ProgressDisplayTest, AnInlaidHostGetsASpinnerInsteadOfAnOverlay)
{
    auto host = make<RecordingHost>();
    auto display = KPProgress::progressWithUserInterfaceStyle(0);
    display->setInlaidViewHost(host);
    RefPtr<KPInlaidProgressView> spinner = display->inlaidProgressView();
    ASSERT_TRUE(spinner);
    EXPECT_EQ(spinner->frame().size, (Size { 24, 24 }));
    // Minus one stands for no known value, the state in which the spinner turns.
    EXPECT_EQ(spinner->progress(), -1);

    display->show();
    later(2);
    EXPECT_TRUE(overlays().empty());
    EXPECT_EQ(host->inlaidView(), spinner);
    spinner->layoutIfNeeded();
    // The indicator is 20 by 20 and centred in the 24 by 24 view, so its origin is (24 - 20) / 2 =
    // 2 both ways.
    EXPECT_EQ(spinner->activityIndicator().frame(), (Rect { { 2, 2 }, { 20, 20 } }));
    EXPECT_TRUE(spinner->activityIndicator().isAnimating());
    // A known value stops and hides the spinner; no value starts it again.
    spinner->setProgress(0.3f);
    EXPECT_FALSE(spinner->activityIndicator().isAnimating());
    EXPECT_TRUE(spinner->activityIndicator().isHidden());
    spinner->setProgress(-1);
    EXPECT_TRUE(spinner->activityIndicator().isAnimating());

    display->hide();
    drain();
    // Hiding both empties the host and stops the animation, so a spinner held elsewhere does not
    // go on turning.
    EXPECT_FALSE(host->inlaidView());
    EXPECT_FALSE(spinner->activityIndicator().isAnimating());

    // Another host: the first one is cleared, and the new one gets a spinner of its own.
    auto other = make<RecordingHost>();
    display->setInlaidViewHost(other);
    EXPECT_NE(display->inlaidProgressView(), spinner);
    // The first clear comes from `hide`, the second from the change of host, which clears the old
    // host even when it is already empty.
    EXPECT_EQ(host->calls, (std::vector<std::string> { "set", "clear", "clear" }));
}

// A screen changes the host while a run thread shows and hides (the sanitizer run watches the host).
TEST_F(ProgressDisplayTest, TheHostMayChangeWhileARunThreadShowsAndHides)
{
    auto display = KPProgress::progressWithUserInterfaceStyle(0);
    auto host = make<RecordingHost>();
    // Atomic because the main thread writes it while the run thread polls it in its loop.
    std::atomic<bool> stop { false };
    std::thread run([&] {
        while (!stop) {
            display->show();
            display->hide();
        }
    });
    // Even turns set the host and odd turns take it away, so shows and hides on the other thread
    // meet a host that comes and goes.
    for (int turn = 0; turn < 200; ++turn)
        display->setInlaidViewHost(turn % 2 ? RefPtr<Object>() : RefPtr<Object>(host));
    // Must come before the join, as the run thread leaves its loop only when it sees the flag.
    stop = true;
    run.join();
    display->setInlaidViewHost(nullptr);
    // Queued after everything the run thread asked for, so the last word is `hide` whatever order
    // the two threads ran in.
    display->hide();
    // Carries out the backlog and passes the grace time, which would bring up any overlay left
    // behind.
    later(2);
    EXPECT_FALSE(host->inlaidView());
    EXPECT_FALSE(anyVisible());
}

TEST_F(ProgressDisplayTest, TaskDisplayOffersCancelOnlyForCancellableTasksAndPassesTapsOn)
{
    KPSettings::getInstance().setFeedbackMode(1);
    std::vector<HapticFeedback::Kind> haptics;
    // The recorder refers to the local `haptics`, so it must be removed before that vector is
    // destroyed.
    HapticFeedback::setRecorder([&](HapticFeedback::Kind kind) { haptics.push_back(kind); }, true);
    // Puts the process-wide settings back when the test ends, also when an assertion returns
    // early. Declared after `haptics`, it is destroyed first, while the vector the recorder writes
    // to still exists.
    struct Restore {
        ~Restore()
        {
            HapticFeedback::setRecorder({}, false);
            KPSettings::getInstance().setFeedbackMode(0);
        }
    } restore;

    auto window = presenter->window();
    for (bool cancellable : { false, true }) {
        SCOPED_TRACE(cancellable);
        haptics.clear();
        auto task = make<CountingTask>(cancellable);
        auto display = KPTaskProgress::progressWithUserInterfaceStyle(1, task);
        display->show();
        // Taps count only on a visible overlay, so the grace time has to pass first.
        later(1);
        RefPtr<ProgressOverlay> overlay = display->progressHUD();
        ASSERT_TRUE(overlay);
        EXPECT_EQ(display->cancelButtonHidden(), !cancellable);
        window->update();

        // A tap outside the ring does nothing; one on it lets the task go on.
        Rect ring = overlay->convertRectToView(overlay->progressRect(), nullptr);
        window->tap({ ring.origin.x - 30, ring.origin.y });
        window->tap({ ring.origin.x + ring.size.width / 2, ring.origin.y + ring.size.height / 2 });
        drain();
        EXPECT_EQ(task->continued, 1);
        if (cancellable) {
            overlay->layoutIfNeeded();
            Rect button = overlay->button().convertRectToView(overlay->button().bounds(), nullptr);
            // Cancel acts on touch down: the count is checked before the touch ends. The 2 points
            // move the touch just inside the button's corner.
            window->sendTouch(7, TouchPhase::Began, { button.origin.x + 2, button.origin.y + 2 });
            drain();
            EXPECT_EQ(task->cancelled, 1);
            // Completes the touch so that the window does not carry it on after this overlay is
            // gone.
            window->sendTouch(7, TouchPhase::Ended, { button.origin.x + 2, button.origin.y + 2 });
        }
        // One soft impact belongs to the tap on the ring and one medium impact to cancel. The tap
        // outside the ring adds nothing, so a further entry would show that it was taken.
        EXPECT_EQ(haptics, cancellable ? (std::vector<HapticFeedback::Kind> { HapticFeedback::Kind::ImpactSoft, HapticFeedback::Kind::ImpactMedium })
                                       : std::vector<HapticFeedback::Kind> { HapticFeedback::Kind::ImpactSoft });
        display->hide();
        drain();
    }
}

TEST_F(ProgressDisplayTest, TasksHaveADisplayOnlyWhereOneCanBeShown)
{
    struct Case {
        const char* name;
        int64_t performType;
        int64_t workflowType;
        bool showProgress;
        bool expected;
    };
    // Each refused case differs from the first in a single value, so a failure points to the
    // condition that was missed.
    const Case cases[] = {
        { "interactive run", 1, 1, true, true },
        { "background run", 4, 1, true, false },
        { "widget workflow", 1, 128, true, false },
        { "progress off", 1, 1, false, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto task = make<KPTask>();
        task->setShowProgress(c.showProgress);
        auto workflow = KPTasks::tasksWithTaskArray({ task });
        workflow->setTasksType(c.workflowType);
        auto action = KPAction::actionWithUid("A", "Action", nullptr, -1);
        action->addWorkflow(workflow);
        // The workflow and the action are linked in both directions, so the workflow's type can be
        // found from the context's action.
        workflow->setAction(action.get());
        auto context = KPRuntimeActionContext::initWithAction(action);
        // The perform type reaches the task as a variable of the run context, so it is set before
        // the task is asked for its display.
        context->setValueForVariable("$actionPerformType", Value(c.performType));
        task->setRuntimeContext(context);
        RefPtr<KPTaskProgress> display = task->progress();
        EXPECT_EQ(static_cast<bool>(display), c.expected);
        // Asking again must give the same display, or null again, and not make a second one.
        EXPECT_EQ(task->progress(), display);
        if (display) {
            EXPECT_EQ(display->task(), task);
        }
        task->cleanupAfterPerform();
        drain();
    }
}

// A task that fails or throws between `show` and `hide` leaves its overlay up; the end of its perform takes
// it down (it would catch every touch for good), but lets an outcome it showed run its course.
TEST_F(ProgressDisplayTest, TheEndOfAPerformTakesDownWhatTheTaskLeftUp)
{
    struct Case {
        const char* name;
        // Picks the state at the end of the perform: 1.5 seconds is past the one-second grace
        // time, 0.5 is still within it.
        double shownFor;
        bool done;
        bool visibleAfterCleanup;
    };
    const Case cases[] = {
        { "left up", 1.5, false, false },
        { "still in its grace time", 0.5, false, false },
        { "showing its outcome", 1.5, true, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto task = make<CountingTask>(true);
        task->setRuntimeContext(make<KPRuntimeActionContext>());
        RefPtr<KPTaskProgress> display = task->progress();
        ASSERT_TRUE(display);
        int polled = 0;
        // Shows and starts polling from another thread, as a run does. The join ensures that both
        // requests are queued before time moves.
        std::thread([&] {
            display->show();
            display->startProgressUpdateTimer([&] { ++polled; });
        }).join();
        later(c.shownFor);
        if (c.done)
            display->done();
        // Lets the overlay be examined after the task and the test have given up the display.
        RefPtr<ProgressOverlay> overlay = display->progressHUD();
        ASSERT_TRUE(overlay);
        // The perform ends on the worker thread too, so the takedown has to find its way to the
        // main loop.
        std::thread([&] { task->cleanupAfterPerform(); }).join();
        // Gives up the test's own reference, so that the outcome's timer has to work without the
        // test keeping the display alive.
        display = nullptr;
        drain();
        EXPECT_EQ(!overlay->isHidden(), c.visibleAfterCleanup);
        // Taken after the cleanup was carried out; two more seconds must not raise it, even in the
        // case whose outcome is still on screen.
        int polledBefore = polled;
        later(2);
        EXPECT_TRUE(overlay->isHidden());
        EXPECT_FALSE(overlay->superview());
        EXPECT_EQ(polled, polledBefore);
    }
}

// A task that reports through the adapter and ends at once: its perform is over before the main loop
// carries out what it asked, which must neither bring up an overlay nobody takes down nor give the
// finished task a display that holds it for good.
TEST_F(ProgressDisplayTest, TaskAdapterCallsJustBeforeThePerformEndsLeaveNothingBehind)
{
    using Call = void (KPTaskProgressImpl::*)();
    // The calls are made in the listed order. The last case matters because a `hide` carried out
    // after the end could itself ask the finished task for a display.
    const std::pair<const char*, std::vector<Call>> cases[] = {
        { "show", { &KPTaskProgressImpl::show } },
        { "show with progress", { &KPTaskProgressImpl::showWithProgress } },
        { "show and hide", { &KPTaskProgressImpl::show, &KPTaskProgressImpl::hide } },
    };
    for (const auto& [name, calls] : cases) {
        SCOPED_TRACE(name);
        auto task = make<CountingTask>(false);
        task->setRuntimeContext(make<KPRuntimeActionContext>());
        // Watches the task without keeping it alive, to show whether a display or a queued step
        // still holds it.
        WeakPtr<KPTask> weakTask(task.get());
        std::thread([&] {
            // The adapter lives only within the thread, so the steps it queued are carried out
            // after it has gone out of scope there.
            auto adapter = KPTaskProgressImpl::progressWithTask(task);
            for (Call call : calls)
                (adapter.get()->*call)();
            task->cleanupAfterPerform();
        }).join();
        // Drops the test's reference before the loop turns. Once the queued steps are done nobody
        // should own the task, and the two seconds would reveal a late overlay.
        task = nullptr;
        later(2);
        EXPECT_FALSE(anyVisible());
        EXPECT_FALSE(weakTask.strongRef());
    }
}

TEST_F(ProgressDisplayTest, TaskAdapterOutsideAPlaceholderUsesTheTasksDisplay)
{
    auto task = make<CountingTask>(false);
    auto context = make<KPRuntimeActionContext>();
    task->setRuntimeContext(context);
    auto adapter = KPTaskProgressImpl::progressWithTask(task);
    // With no panel to borrow, the adapter counts as dedicated and works through the display that
    // the task itself answers.
    EXPECT_TRUE(adapter->isDedicatedProgress());
    EXPECT_EQ(adapter->basicProgress(), RefPtr<Object>(task->progress()));

    // As a run thread reports: each call becomes a main-loop step, in order.
    std::thread([&] {
        adapter->showWithProgress();
        adapter->setTitle("Converting");
        adapter->setSubTitle("page 2");
        adapter->setProgress(0.25f);
    }).join();
    drain();
    // The overlay was asked for with a plain grace time, so it is visible only after this second.
    later(1);
    RefPtr<ProgressOverlay> overlay = task->progress()->progressHUD();
    ASSERT_TRUE(overlay);
    EXPECT_FALSE(overlay->isHidden());
    EXPECT_EQ(overlay->label().text(), String("Converting"));
    EXPECT_EQ(overlay->detailsLabel().text(), String("page 2"));
    EXPECT_EQ(overlay->progress(), 0.25);
    // The adapter also answers the title itself, without going through the overlay.
    EXPECT_EQ(adapter->title(), String("Converting"));
    std::thread([&] { adapter->hide(); }).join();
    drain();
    EXPECT_TRUE(overlay->isHidden());

    // Inside a placeholder with a panel, `show` leaves the screen to the panel.
    auto placeholder = KPActionPerformerPlaceholder::placeholderWithHostView(root().view());
    ASSERT_TRUE(root().presentViewController(placeholder, false));
    context->setPlaceholder(placeholder.get());
    // The panel has to exist before the inner task's adapter is made, as it is what that adapter
    // reports into.
    auto loopPanel = context->addActionProgress();
    auto inner = make<CountingTask>(false);
    inner->setRuntimeContext(context);
    KPTaskProgressImpl::progressWithTask(inner)->show();
    // Twice the grace time, so an overlay that was wrongly asked for would have appeared by now.
    later(2);
    EXPECT_FALSE(inner->progress()->progressHUD());
    // Ends both performs as a run would, which releases the displays made for the two tasks during
    // the test.
    task->cleanupAfterPerform();
    inner->cleanupAfterPerform();
}
