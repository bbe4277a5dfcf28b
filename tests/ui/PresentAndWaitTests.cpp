/*
 * Checks a blocking call that shows a screen and waits for its answer, made from a worker thread
 * and from the main thread. The screen is put up on the main loop, so a worker's call needs the
 * test to keep that loop turning with runUntil. Each way out is covered: answered, unable to
 * present, cancelled and timed out. After them the wait object must hold no leftover signal, since
 * a later wait on it would end at once.
 */
#include "UITestSupport.h"
#include "loop/ConditionWait.h"
#include "ui/AlertController.h"
#include <atomic>
#include <thread>

using namespace Orvex;
using namespace OrvexTest;
using namespace std::chrono_literals;

using PresentAndWaitTest = ScriptedUITest;
using Outcome = Presenter::Outcome;

namespace {

// Presents a one-button alert on the presenter's root whose button ends the wait.
Presenter::Show okAlert(RefPtr<AlertController>* shown = nullptr)
{
    return [shown](Presenter::Done done) -> RefPtr<ViewController> {
        auto alert = AlertController::create("Question", {});
        alert->addAction(AlertAction::create("OK", AlertAction::Style::Default, [done](AlertAction&) { done(); }));
        // Returning null reports that no screen came up, which ends the wait as CannotPresent.
        if (!Presenter::current()->rootViewController()->presentViewController(alert, true))
            return nullptr;
        // Set only after the presentation succeeded, so a non-null pointer tells the test that the
        // alert is up.
        if (shown)
            *shown = alert;
        return alert;
    };
}

// Runs presentAndWait on a thread of its own while the main loop serves the screens.
class RunThread {
public:
    RunThread(ConditionWait& wait, Presenter::Show show, std::optional<Presenter::Seconds> timeout = std::nullopt)
        : m_thread([this, &wait, show = std::move(show), timeout] {
            m_outcome = Presenter::presentAndWait(wait, show, timeout);
            // Stored after the outcome, so whoever sees finished() return true reads the final
            // outcome. The wake then lets a sleeping main loop check its condition again.
            m_finished = true;
            RunLoop::main().wake();
        })
    {
    }
    // Joining blocks the caller, so the wait must be able to end without the main loop by then.
    // Whatever the thread refers to has to be declared before this object, to be destroyed after
    // it.
    ~RunThread() { m_thread.join(); }
    bool finished() const { return m_finished; }
    Outcome outcome() const { return m_outcome; }

private:
    std::atomic<bool> m_finished { false };
    std::atomic<Outcome> m_outcome { Outcome::Done };
    // Declared last: the thread starts during construction and writes the two members above, which
    // must already exist.
    std::thread m_thread;
};

} // namespace

TEST_F(PresentAndWaitTest, ARunThreadWaitsForTheAnswerGivenOnTheMainLoop)
{
    ConditionWait wait;
    // Scripted before the alert exists, because the test's thread is busy turning the loop once it
    // is shown.
    presenter->tapActionWithTitle("OK");
    RunThread run(wait, okAlert());
    ASSERT_TRUE(runUntil([&] { return run.finished(); }));
    EXPECT_EQ(run.outcome(), Outcome::Done);
    EXPECT_EQ(wait.count(), 0);
    EXPECT_EQ(presenter->presentedAlerts().size(), 1u);
}

TEST_F(PresentAndWaitTest, CannotPresentComesAtOnce)
{
    ConditionWait wait;
    // A screen that shows nothing.
    RunThread nothing(wait, [](Presenter::Done) -> RefPtr<ViewController> { return nullptr; });
    ASSERT_TRUE(runUntil([&] { return nothing.finished(); }));
    EXPECT_EQ(nothing.outcome(), Outcome::CannotPresent);

    // A process that cannot present: nothing reaches the main loop, which is not served here.
    Presenter::setCurrent(nullptr);
    bool shown = false;
    EXPECT_EQ(Presenter::presentAndWait(wait,
                  [&](Presenter::Done) -> RefPtr<ViewController> {
                      shown = true;
                      return nullptr;
                  }),
        Outcome::CannotPresent);
    std::atomic<Outcome> fromThread { Outcome::Done };
    // join() keeps the main loop from turning, so this would hang if the call needed the loop to
    // find out that it cannot present.
    std::thread([&] { fromThread = Presenter::presentAndWait(wait, okAlert()); }).join();
    EXPECT_EQ(fromThread, Outcome::CannotPresent);
    EXPECT_FALSE(shown);
    EXPECT_EQ(wait.count(), 0);
}

TEST_F(PresentAndWaitTest, ACancelledRunDismissesItsScreen)
{
    ConditionWait wait;
    RefPtr<AlertController> alert;
    RunThread run(wait, okAlert(&alert));
    ASSERT_TRUE(runUntil([&] { return alert != nullptr; }));
    wait.cancel();
    // Asks for both at once, so it does not matter whether the thread ends or the alert goes
    // first.
    ASSERT_TRUE(runUntil([&] { return run.finished() && !alert->presentingViewController(); }));
    EXPECT_EQ(run.outcome(), Outcome::Cancelled);
}

TEST_F(PresentAndWaitTest, ATimedOutWaitDismissesItsScreenAndALateAnswerIsNotKept)
{
    ConditionWait wait;
    Presenter::Done late;
    RefPtr<AlertController> alert;
    RunThread run(
        wait,
        [&](Presenter::Done done) {
            // Keeps the answer callback beyond the wait, to be called once the timeout has passed.
            late = done;
            return okAlert(&alert)(done);
        },
        0.05s);
    ASSERT_TRUE(runUntil([&] { return run.finished() && alert && !alert->presentingViewController(); }));
    EXPECT_EQ(run.outcome(), Outcome::TimedOut);

    late();
    EXPECT_EQ(wait.count(), 0);
    EXPECT_EQ(wait.wait(0.01s), ConditionWait::Result::TimedOut);
}

TEST_F(PresentAndWaitTest, OnTheMainThreadTheLoopRunsNestedUntilTheAnswer)
{
    ConditionWait wait;
    presenter->tapActionWithTitle("OK");
    EXPECT_EQ(Presenter::presentAndWait(wait, okAlert()), Outcome::Done);
    EXPECT_EQ(wait.count(), 0);

    RefPtr<AlertController> alert;
    // No tap is scripted this time, so only the timeout can end the nested loop. The alert is
    // already dismissed when the call returns.
    EXPECT_EQ(Presenter::presentAndWait(wait, okAlert(&alert), 0.05s), Outcome::TimedOut);
    EXPECT_EQ(alert->presentingViewController(), nullptr);
}
