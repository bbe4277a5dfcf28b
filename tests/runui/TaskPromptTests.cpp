/*
 * Exercises the prompt card from both ends. Where a run has to wait, PromptRun blocks on its own
 * thread while the test serves the main loop with runUntil; elsewhere the test makes the card
 * itself with promptForTask and settles it with drain. The answer lands in the context's
 * taskResult, and the count of its condition tells whether the run was resumed once: 0 after a
 * wait has used the resume, -1 when no run was waiting and the resume is kept.
 */
#include "RunUITestSupport.h"
#include "engine/KPActionPerformerPlaceholder.h"
#include "engine/KPTaskPrompt_BottomToolbar.h"
#include "support/TaskResultCodes.h"
#include "ui/AlertController.h"
#include "ui/Label.h"
#include "ui/TerminalPresenter.h"
#include "ui/Window.h"
#include <fcntl.h>
#include <unistd.h>

using namespace Orvex;
using namespace OrvexTest;
using Outcome = Presenter::Outcome;

namespace {

class TaskPromptTest : public ScriptedUITest {
protected:
    // Finds the first task prompt among the presented controllers, or null if there is none. The
    // class check comes before the cast because alerts and placeholders can be presented as well.
    RefPtr<KPTaskPrompt> shownPrompt() const
    {
        for (auto& controller : presenter->presentedControllers()) {
            if (controller->isKindOf(KPTaskPrompt::staticClass()))
                return static_cast<KPTaskPrompt*>(controller.get());
        }
        return nullptr;
    }

    RefPtr<KPRuntimeActionContext> context { make<KPRuntimeActionContext>() };
    RefPtr<RecordingPromptDelegate> delegate { make<RecordingPromptDelegate>() };
};

} // namespace

TEST_F(TaskPromptTest, AnswersReachTheTaskAndWakeTheRunOnce)
{
    struct Case {
        const char* name;
        std::function<void(ScriptedPresenter&)> answer;
        int64_t result;
        const char* answerText;
        std::vector<std::string> calls;
    };
    // The call lists fix the order as well as the content: canClose comes before fromForm, and
    // Cancel reaches neither. That is why Bob, though typed, leaves the answer empty. With the
    // left button the tap is recorded first, then the same steps as for OK.
    const Case cases[] = {
        { "OK with a typed value", [](ScriptedPresenter& p) { p.answerPrompt(true, { "Ann" }); }, 0, "Ann",
            { "willAppear", "didAppear", "toForm", "canClose", "fromForm", "willDisappear" } },
        { "Cancel", [](ScriptedPresenter& p) { p.answerPrompt(false, { "Bob" }); }, 2, "",
            { "willAppear", "didAppear", "toForm", "cancelled", "willDisappear" } },
        { "the left button, whose delegate finishes with OK",
            [](ScriptedPresenter& p) { p.tapActionWithTitle("Skip", { "Eve" }); }, 0, "Eve",
            { "willAppear", "didAppear", "toForm", "tapped Skip", "canClose", "fromForm", "willDisappear" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Context and delegate are new for each case, so that results, resume counts and recorded
        // calls do not add up across cases.
        auto run = make<KPRuntimeActionContext>();
        auto recorder = make<RecordingPromptDelegate>();
        recorder->leftButtonTitle = "Skip";
        // The answer is queued before the run starts, so it is there when the card appears.
        c.answer(*presenter);
        PromptRun prompt(askingTask(), run, recorder->field, recorder);
        ASSERT_TRUE(runUntil([&] { return prompt.finished(); }));
        // The run can finish before the card has gone; draining lets willDisappear be recorded
        // before the lists are compared.
        drain();
        EXPECT_EQ(prompt.outcome(), Outcome::Done);
        EXPECT_EQ(run->taskResult(), c.result);
        EXPECT_EQ(recorder->answer.utf8(), c.answerText);
        EXPECT_EQ(recorder->calls, c.calls);
        // Woken exactly once: no resume is left over for the run's next wait.
        EXPECT_EQ(run->condition().count(), 0);
        EXPECT_TRUE(presenter->failures().empty());
        EXPECT_FALSE(presenter->rootViewController()->presentedViewController());
    }
}

TEST_F(TaskPromptTest, TheCardShowsTheTaskTitleAndItsButtons)
{
    // No run waits here: the card is made on the test's own thread, and its appearing is left to
    // drain.
    auto prompt = KPTaskPrompt::promptForTask(askingTask(), context, delegate->field, delegate, nullptr);
    ASSERT_TRUE(prompt);
    drain();
    EXPECT_EQ(prompt->lblTitle()->text(), String("Ask Name"));
    EXPECT_EQ(prompt->promptTitle(), String("Ask Name"));
    EXPECT_TRUE(prompt->forceDarkMode()) << "not over a run placeholder";
    EXPECT_EQ(prompt->card()->cornerRadius(), 10);
    // The margins fill the phone's screen: 16 + 343 + 16 = 375 across and 23.5 + 620 + 23.5 = 667
    // down.
    EXPECT_EQ(prompt->card()->frame(), (Rect { { 16, 23.5 }, { 343, 620 } }));
    // The field was made 200 by 34; as the card's content it is stretched to the holder.
    EXPECT_EQ(prompt->contentView()->frame().size, prompt->pnlContentHolder()->bounds().size);
    EXPECT_TRUE(prompt->btnRight()->isHidden()) << "a task without hints has no help button";
    auto buttons = prompt->promptButtons();
    ASSERT_EQ(buttons.size(), 2u);
    EXPECT_EQ(buttons[0].title, String("Cancel"));
    EXPECT_EQ(buttons[0].role, PromptScreen::ButtonRole::Cancel);
    EXPECT_EQ(buttons[1].title, String("OK"));
    EXPECT_EQ(buttons[1].role, PromptScreen::ButtonRole::Confirm);
    auto fields = prompt->promptFields();
    ASSERT_EQ(fields.size(), 1u);
    // The label comes from the placeholder text that the delegate gave its field.
    EXPECT_EQ(fields[0].label, String("Name"));

    // Over the run placeholder the card keeps its light look.
    auto placeholder = KPActionPerformerPlaceholder::placeholderWithHostView(root().view());
    // The first card has to be gone before the root can present the placeholder.
    prompt->doCancel();
    drain();
    ASSERT_TRUE(root().presentViewController(placeholder, false));
    // Content and delegate may both be null; the card is made all the same.
    auto second = KPTaskPrompt::promptForTask(askingTask(), make<KPRuntimeActionContext>(), nullptr, nullptr, placeholder);
    ASSERT_TRUE(second);
    EXPECT_FALSE(second->forceDarkMode());
    EXPECT_EQ(second->presentingViewController(), placeholder);
}

TEST_F(TaskPromptTest, RefusedOKKeepsTheCardUntilCancel)
{
    delegate->allowClose = false;
    presenter->answerPrompt(true, { "Ann" });
    PromptRun run(askingTask(), context, delegate->field, delegate);
    // The emptiness check comes first because back() on an empty vector is undefined.
    ASSERT_TRUE(runUntil([&] { return !delegate->calls.empty() && delegate->calls.back() == "canClose"; }));
    // Gives a dismissal that should not happen the chance to show itself before the checks.
    drain();
    RefPtr<KPTaskPrompt> prompt = shownPrompt();
    ASSERT_TRUE(prompt);
    EXPECT_TRUE(prompt->presented());
    EXPECT_FALSE(run.finished());

    // allowClose is still false: Cancel does not depend on canClose, and the typed value is never
    // read.
    prompt->doCancel();
    ASSERT_TRUE(runUntil([&] { return run.finished(); }));
    EXPECT_EQ(context->taskResult(), KPTaskPrompt::Cancel);
    EXPECT_EQ(std::count(delegate->calls.begin(), delegate->calls.end(), "fromForm"), 0);
}

TEST_F(TaskPromptTest, BusyDelegateFinishesLaterWithoutBeingAskedAgain)
{
    // The delegate sets the prompt in progress from inside fromForm, so the first OK reads the
    // answer but does not end the run.
    delegate->becomeBusy = true;
    presenter->answerPrompt(true, { "Ann" });
    PromptRun run(askingTask(), context, delegate->field, delegate);
    ASSERT_TRUE(runUntil([&] { return !delegate->calls.empty() && delegate->calls.back() == "fromForm"; }));
    drain();
    RefPtr<KPTaskPrompt> prompt = shownPrompt();
    ASSERT_TRUE(prompt);
    EXPECT_TRUE(prompt->inProgress());
    EXPECT_FALSE(prompt->activityIndicator()->isHidden());
    EXPECT_FALSE(prompt->btnOK()->isEnabled());
    EXPECT_FALSE(run.finished());

    // The second OK stands for the delegate's work being done. It closes the card directly; the
    // counts of 1 below show that neither canClose nor fromForm is repeated.
    prompt->doOK();
    ASSERT_TRUE(runUntil([&] { return run.finished(); }));
    EXPECT_EQ(context->taskResult(), KPTaskPrompt::OK);
    EXPECT_EQ(std::count(delegate->calls.begin(), delegate->calls.end(), "canClose"), 1);
    EXPECT_EQ(std::count(delegate->calls.begin(), delegate->calls.end(), "fromForm"), 1);
}

TEST_F(TaskPromptTest, AFinishedCardTakesNoSecondAnswer)
{
    auto prompt = KPTaskPrompt::promptForTask(askingTask(), context, nullptr, delegate, nullptr);
    drain();
    prompt->doOK();
    // Comes with no drain in between, so the card may still be up; the first answer has to win all
    // the same.
    prompt->doCancel();
    drain();
    EXPECT_EQ(context->taskResult(), KPTaskPrompt::OK);
    // Button 0 is Cancel. On a finished card choosing it is refused and leaves the result alone.
    EXPECT_FALSE(prompt->choosePromptButton(0));
    EXPECT_EQ(context->condition().count(), -1) << "one resume, kept for the run's wait";
}

using TaskPromptTimingTest = VirtualTimeUITest;

TEST_F(TaskPromptTimingTest, DismissBeforeTheCardAppearedWaitsUntilAfterItHas)
{
    auto context = make<KPRuntimeActionContext>();
    auto prompt = KPTaskPrompt::promptForTask(askingTask(), context, nullptr, nullptr, nullptr);
    ASSERT_TRUE(prompt);
    // The answer comes before the loop has run, so the card has not appeared yet and its dismissal
    // can only be scheduled.
    prompt->doOK();
    EXPECT_TRUE(prompt->scheduleDismiss());
    drain();
    EXPECT_TRUE(prompt->presented());
    // Virtual time moves to 0.09 s and then to 0.11 s after the card appeared, so the dismissal
    // must fall between the two.
    later(0.09);
    EXPECT_TRUE(prompt->presentingViewController()) << "still up 0.09 s after it appeared";
    later(0.02);
    EXPECT_FALSE(prompt->presentingViewController());
    EXPECT_EQ(context->taskResult(), KPTaskPrompt::OK);
    EXPECT_EQ(context->condition().count(), -1);
}

TEST_F(TaskPromptTest, TheRunNeverWaitsForACardThatIsNotThere)
{
    // Nothing can be shown in this process: the run goes on at once, the task failed.
    {
        // With no presenter there is no card to answer, so showAndWait has to return by itself.
        Presenter::setCurrent(nullptr);
        PromptRun run(askingTask(), context, delegate->field, delegate);
        ASSERT_TRUE(runUntil([&] { return run.finished(); }));
        EXPECT_EQ(run.outcome(), Outcome::CannotPresent);
        EXPECT_EQ(context->taskResult(), KPTaskResult::Failed);
        EXPECT_FALSE(context->failMessage().isEmpty());
        // Put back for the blocks below, which need a card on the screen.
        Presenter::setCurrent(presenter);
    }
    // Something else takes the card away: the run is woken as cancelled.
    {
        // A new context, because the shared one already carries the failed result.
        auto run = make<KPRuntimeActionContext>();
        PromptRun waiting(askingTask(), run, nullptr, nullptr);
        // Waits until the card has fully appeared, since a dismissal before that is put off.
        ASSERT_TRUE(runUntil([&] { return shownPrompt() != nullptr && shownPrompt()->presented(); }));
        // Goes through the root and not through the prompt, so neither doOK nor doCancel is called
        // by the test.
        root().dismissViewController(false);
        ASSERT_TRUE(runUntil([&] { return waiting.finished(); }));
        EXPECT_EQ(run->taskResult(), KPTaskPrompt::Cancel);
        EXPECT_EQ(run->condition().count(), 0);
    }
    // The run is cancelled while the card is up: the wait ends and the card goes.
    {
        auto run = make<KPRuntimeActionContext>();
        PromptRun waiting(askingTask(), run, nullptr, nullptr);
        ASSERT_TRUE(runUntil([&] { return root().presentedViewController() != nullptr; }));
        // Cancels the wait itself and not the card. The outcome is therefore Cancelled, whereas a
        // tap on Cancel gives the outcome Done with a Cancel result.
        run->condition().cancel();
        ASSERT_TRUE(runUntil([&] { return waiting.finished(); }));
        EXPECT_EQ(waiting.outcome(), Outcome::Cancelled);
        EXPECT_EQ(run->taskResult(), KPTaskPrompt::Cancel);
        // The card is taken down on the main loop, possibly after the run thread has finished, so
        // it is waited for separately.
        ASSERT_TRUE(runUntil([&] { return root().presentedViewController() == nullptr; }));
    }
}

TEST_F(TaskPromptTest, HelpButtonShowsTheTaskHintsExpanded)
{
    auto task = askingTask();
    task->setHints("Type the name of $(who)");
    // The hint's $(who) is filled from this variable, which has to be set before the button is
    // tapped.
    context->setValueForVariable("who", "the guest");
    auto prompt = KPTaskPrompt::promptForTask(task, context, nullptr, delegate, nullptr);
    drain();
    ASSERT_FALSE(prompt->btnRight()->isHidden());
    prompt->btnRight()->sendActionsForControlEvents(ControlEvent::TouchUpInside);
    drain();
    RefPtr<AlertController> hints = presenter->lastAlert();
    ASSERT_TRUE(hints);
    EXPECT_EQ(hints->title(), String("Hints"));
    EXPECT_EQ(hints->message(), String("Type the name of the guest"));
    ASSERT_EQ(hints->actions().size(), 1u);
    EXPECT_EQ(hints->actions()[0]->title(), String("OK"));

    // OK dismisses the card together with the hints over it.
    prompt->doOK();
    drain();
    EXPECT_FALSE(root().presentedViewController());
    EXPECT_EQ(context->condition().count(), -1);

    // A delegate that handles the tap shows its own help instead.
    auto handling = make<RecordingPromptDelegate>();
    handling->handleTaps = true;
    auto second = KPTaskPrompt::promptForTask(task, make<KPRuntimeActionContext>(), nullptr, handling, nullptr);
    drain();
    // The earlier hints alert is still counted, so the check compares with this number and not
    // with zero.
    size_t alerts = presenter->presentedAlerts().size();
    second->btnRight()->sendActionsForControlEvents(ControlEvent::TouchUpInside);
    drain();
    EXPECT_EQ(presenter->presentedAlerts().size(), alerts);
    EXPECT_EQ(handling->calls.back(), "tapped ?");
}

TEST_F(TaskPromptTest, KeyboardPushesTheCardUpAndItsHidingBringsItBack)
{
    auto prompt = KPTaskPrompt::promptForTask(askingTask(), context, delegate->field, delegate, nullptr);
    drain();
    prompt->view()->setSafeAreaInsets({ 20, 0, 34, 0 });
    auto window = presenter->window();
    window->update();
    // The field has to hold the focus for the keyboard to come up.
    ASSERT_TRUE(window->makeFirstResponder(delegate->field.get()));
    prompt->view()->layoutIfNeeded();
    // The phone's keyboard is 216 high: 216 − 34 + 16 below the card.
    EXPECT_EQ(prompt->keyboardBounds().size.height, 216);
    // Compared with the resting 23.5, the bottom margin grows to 198 and the top one shrinks to 2.
    EXPECT_EQ(prompt->cardMargins(), (KPTaskPromptLayout::CardMargins { 2, 198, 16, 16 }));

    // Giving up the focus hides the keyboard, so its bounds become empty and the margins return to
    // their resting values.
    window->makeFirstResponder(nullptr);
    prompt->view()->layoutIfNeeded();
    EXPECT_EQ(prompt->keyboardBounds(), Rect {});
    EXPECT_EQ(prompt->cardMargins(), (KPTaskPromptLayout::CardMargins { 23.5, 23.5, 16, 16 }));

    // Turned to a landscape tablet's size: the card at its limits.
    prompt->viewWillTransitionToSize({ 1024, 768 });
    prompt->view()->layoutIfNeeded();
    // The card stops growing at 540 by 620 and is centred: (1024 - 540) / 2 = 242 and (768 - 620)
    // / 2 = 74.
    EXPECT_EQ(prompt->card()->frame(), (Rect { { 242, 74 }, { 540, 620 } }));
}

TEST_F(TaskPromptTest, BottomBarWithOneButtonHiddenGivesTheOtherTheWholeWidth)
{
    auto bar = make<KPTaskPrompt_BottomToolbar>();
    bar->setFrame({ { 0, 0 }, { 343, 44 } });
    auto extra = bar->addButtonWithTitle("Later");
    bar->layoutIfNeeded();
    // Three buttons share 343 evenly, about 114.33 each, so the third starts at about 228.67.
    EXPECT_EQ(extra->frame(), (Rect { { 343 * 2.0 / 3, 0 }, { 343 / 3.0, 44 } }));
    bar->btnCancel()->setHidden(true);
    extra->setHidden(true);
    // Asks for a new layout explicitly, so that layoutIfNeeded has work to do after the two
    // buttons were hidden.
    bar->setNeedsLayout();
    bar->layoutIfNeeded();
    EXPECT_EQ(bar->btnOK()->frame(), (Rect { { 0, 0 }, { 343, 44 } }));
}

TEST_F(TaskPromptTest, TerminalPrintsTheCardAndReadsItsFields)
{
    int input[2];
    int output[2];
    ASSERT_EQ(pipe(input), 0);
    ASSERT_EQ(pipe(output), 0);
    // The test keeps the write end open, so a blocking read would never see the end of the output;
    // this way the loop below stops once the pipe is empty.
    fcntl(output[0], F_SETFL, O_NONBLOCK);
    // The first line answers the field, and the empty second line accepts the default button, OK.
    std::string typed = "Ann\n\n";
    ASSERT_EQ(write(input[1], typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
    // With the write end closed, a reader that wants more than the two lines gets end of file
    // instead of waiting forever.
    close(input[1]);
    Presenter::setCurrent(TerminalPresenter::create(input[0], output[1]));

    // The label is printed as plain text and the field is asked for, so both have to sit in one
    // content view.
    auto note = make<Label>();
    note->setText("Who is coming?");
    auto content = make<View>();
    content->addSubview(note);
    content->addSubview(delegate->field);
    PromptRun run(askingTask(), context, content, delegate);
    ASSERT_TRUE(runUntil([&] { return run.finished(); }));
    // The scripted presenter is restored before the checks, for the fixture's teardown.
    Presenter::setCurrent(presenter);

    std::string printed;
    char chunk[512];
    for (ssize_t count; (count = read(output[0], chunk, sizeof chunk)) > 0;)
        printed.append(chunk, static_cast<size_t>(count));
    close(input[0]);
    close(output[0]);
    close(output[1]);
    EXPECT_NE(printed.find("Ask Name\nWho is coming?\n"), std::string::npos) << printed;
    EXPECT_NE(printed.find("Name: "), std::string::npos) << printed;
    EXPECT_NE(printed.find("1) Cancel"), std::string::npos) << printed;
    EXPECT_EQ(run.outcome(), Outcome::Done);
    EXPECT_EQ(context->taskResult(), KPTaskPrompt::OK) << "an empty answer takes OK";
    EXPECT_EQ(delegate->answer, String("Ann"));
}
