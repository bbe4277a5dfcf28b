/*
 * Exercises the alert helpers in two forms: those that only build an AlertController and those
 * that also present it over the topmost controller. Option bits select the buttons, and the bit of
 * the chosen button comes back through the completion. The tests queue the user's answers on the
 * scripted presenter before showing anything, then serve the main loop until the answer has
 * arrived.
 */
#include "UITestSupport.h"
#include "ui/AlertController.h"
#include "ui/TextField.h"
#include "utilities/UIAlertControllerExtended.h"

using namespace Orvex;
using namespace OrvexTest;
namespace Alerts = UIAlertControllerExtended;

using UIAlertControllerExtendedTest = ScriptedUITest;

namespace {

// Folds each action's style into its title, so one vector comparison covers the titles, their
// order and their styles.
std::vector<std::string> buttons(const AlertController& alert)
{
    std::vector<std::string> titles;
    for (auto& action : alert.actions()) {
        std::string title = action->title().utf8();
        if (action->style() == AlertAction::Style::Destructive)
            title += " (destructive)";
        if (action->style() == AlertAction::Style::Cancel)
            title += " (cancel)";
        titles.push_back(title);
    }
    return titles;
}

} // namespace

TEST_F(UIAlertControllerExtendedTest, OptionBitsGiveButtonsInTheFixedOrder)
{
    struct Case {
        int32_t options;
        std::vector<std::string> buttons;
    };
    // The order is not numeric: OK (8) comes before Yes (1), and Delete and Cancel close the list.
    // Bits 2, 512 and 1024 add no button, so a mask made only of them gives an alert without any.
    const Case cases[] = {
        { 8 | 16, { "OK", "Cancel (cancel)" } },
        { 1 | 4 | 256 | 16, { "Yes", "No", "Delete (destructive)", "Cancel (cancel)" } },
        { 16 | 256 | 128 | 64 | 32 | 8 | 4 | 1,
            { "OK", "Yes", "No", "Later", "Settings", "Continue", "Delete (destructive)", "Cancel (cancel)" } },
        { 0, {} },
        { 2 | 512 | 1024, {} },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.options);
        auto alert = Alerts::questionWithTitle("Title", "Message", {}, test.options, "unused");
        EXPECT_EQ(buttons(*alert), test.buttons);
        EXPECT_EQ(alert->preferredStyle(), AlertController::Style::Alert);
        EXPECT_EQ(alert->presentingViewController(), nullptr);
    }
    EXPECT_EQ(buttons(*Alerts::alertWithTitle({}, "Message")), std::vector<std::string>({ "OK" }));
}

TEST_F(UIAlertControllerExtendedTest, TheCompletionGetsTheAlertAndTheBitOfTheButtonChosen)
{
    std::vector<int32_t> answers;
    AlertController* answeredAlert = nullptr;
    auto completion = [&](AlertController& alert, int32_t option) {
        answeredAlert = &alert;
        answers.push_back(option);
    };
    // Something other than the root has to be on top, or the test could not tell "topmost" from
    // "root".
    auto top = make<ViewController>();
    root().presentViewController(top, false);
    EXPECT_EQ(Alerts::presentedViewController(), top);

    // One queued tap is used up per alert, in this order: Cancel for 8 | 16, Yes for 5, OK for the
    // plain message.
    presenter->tapActionWithTitle("Cancel");
    presenter->tapActionWithTitle("Yes");
    presenter->tapActionWithTitle("OK");
    auto question = Alerts::showQuestionWithTitle("Title", "Message", completion, 8 | 16);
    EXPECT_EQ(question->presentingViewController(), top);
    // ASSERT rather than EXPECT, because back() on an empty vector would be undefined.
    ASSERT_TRUE(runUntil([&] { return answers.size() == 1; }));
    EXPECT_EQ(answers.back(), 16);
    EXPECT_EQ(answeredAlert, question.get());

    // 5 is 1 | 4, Yes and No, so the queued Yes answers 1. The returned reference is dropped, and
    // the alert must still answer.
    Alerts::showQuestionWithTitle("Title", "Message", completion, 5);
    ASSERT_TRUE(runUntil([&] { return answers.size() == 2; }));
    EXPECT_EQ(answers.back(), 1);

    // Without a completion the button only dismisses the alert.
    auto message = Alerts::showWithTitle("Title", "Message");
    ASSERT_TRUE(runUntil([&] { return !message->presentingViewController(); }));
    EXPECT_EQ(answers.size(), 2u);
    EXPECT_TRUE(presenter->failures().empty());
}

TEST_F(UIAlertControllerExtendedTest, APromptHasOneFieldAndOnlyOK)
{
    String typed;
    int32_t answer = 0;
    presenter->answerPrompt(true, { "typed text" });
    // The options ask for Yes, No and Cancel, but a prompt ignores them: it shows OK alone and
    // reports 8, a bit that was not passed in.
    auto prompt = Alerts::showPromptWithTitle(
        "Name", "Your name",
        [&](AlertController& alert, int32_t option) {
            typed = alert.textFields()[0]->text();
            answer = option;
        },
        1 | 4 | 16, true, "preset");
    EXPECT_EQ(buttons(*prompt), std::vector<std::string>({ "OK" }));
    ASSERT_EQ(prompt->textFields().size(), 1u);
    EXPECT_TRUE(prompt->textFields()[0]->isSecureTextEntry());
    // The scripted text is entered only once the main loop runs, so the preset is still there.
    EXPECT_EQ(prompt->textFields()[0]->text(), String("preset"));
    ASSERT_TRUE(runUntil([&] { return answer != 0; }));
    EXPECT_EQ(answer, 8);
    EXPECT_EQ(typed, String("typed text"));

    auto plain = Alerts::promptWithTitle("Name", {}, {}, 0, false, {});
    EXPECT_FALSE(plain->textFields()[0]->isSecureTextEntry());
    EXPECT_EQ(plain->presentingViewController(), nullptr);
}

TEST_F(UIAlertControllerExtendedTest, WithoutAScreenTheShowingFormsPresentNothing)
{
    Presenter::setCurrent(nullptr);
    EXPECT_EQ(Alerts::presentedViewController(), nullptr);
    auto alert = Alerts::showWithTitle("Title", "Message", [](AlertController&, int32_t) { FAIL(); });
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->presentingViewController(), nullptr);
    EXPECT_TRUE(Alerts::showQuestionWithTitle("Title", {}, {}, 5));
    EXPECT_TRUE(Alerts::showPromptWithTitle("Title", {}, {}, 8, false, "text"));
    // Gives a wrongly queued completion the chance to run into FAIL before the test ends.
    drain();
}
