/*
 * Runs alerts through the scripted test fixture and checks how an alert answers, either by a
 * direct selectAction call or by an answer queued on the presenter. An accepted choice closes the
 * alert at once, while its handler runs later on the main loop, so the tests wait with runUntil or
 * drain before reading what was chosen. Handlers write titles into a vector owned by the test, and
 * that vector shows which handlers ran and in what order.
 */
#include "UITestSupport.h"
#include "runtime/Exception.h"
#include "ui/AlertController.h"
#include "ui/TextField.h"

using namespace Orvex;
using namespace OrvexTest;

using AlertControllerTest = ScriptedUITest;

namespace {

// Builds an alert whose actions sit at index 0 (OK), 1 (Delete) and 2 (Cancel); tests below rely
// on these positions. The handlers keep a reference to chosen, so the vector must outlive any
// handler still waiting on the main loop.
RefPtr<AlertController> alertWithButtons(std::vector<std::string>& chosen)
{
    auto alert = AlertController::create("Title", "Message");
    auto record = [&chosen](AlertAction& action) { chosen.push_back(action.title().utf8()); };
    alert->addAction(AlertAction::create("OK", AlertAction::Style::Default, record));
    alert->addAction(AlertAction::create("Delete", AlertAction::Style::Destructive, record));
    alert->addAction(AlertAction::create("Cancel", AlertAction::Style::Cancel, record));
    return alert;
}

} // namespace

TEST_F(AlertControllerTest, ChoosingDismissesFirstThenRunsTheHandlerOnce)
{
    std::vector<std::string> chosen;
    auto alert = alertWithButtons(chosen);
    // Starts as true so that the final check passes only if the handler ran and found the alert no
    // longer presented.
    bool shownWhenHandled = true;
    alert->addAction(AlertAction::create("Check", AlertAction::Style::Default, [&](AlertAction&) {
        shownWhenHandled = alert->presentingViewController() != nullptr;
        chosen.push_back("Check");
    }));
    alert->addTextFieldWithConfigurationHandler([](TextField& field) { field.setPlaceholder("Name"); });
    root().presentViewController(alert, false);
    drain();

    ASSERT_TRUE(alert->selectAction(*alert->actionWithTitle("Check")));
    EXPECT_EQ(alert->presentingViewController(), nullptr);
    EXPECT_TRUE(chosen.empty());
    // Answered once: later choices are refused.
    EXPECT_FALSE(alert->selectAction(*alert->cancelAction()));
    ASSERT_TRUE(runUntil([&] { return !chosen.empty(); }));
    // Draining again after the first record gives a wrongly repeated handler the chance to show up
    // in chosen.
    drain();
    EXPECT_EQ(chosen, std::vector<std::string>({ "Check" }));
    EXPECT_FALSE(shownWhenHandled);
    EXPECT_EQ(alert->selectedAction(), alert->actionWithTitle("Check"));
    EXPECT_EQ(alert->textFields().size(), 1u);
    EXPECT_EQ(alert->textFields()[0]->placeholder(), String("Name"));
}

TEST_F(AlertControllerTest, RefusesForeignAndDisabledActionsAndASecondCancel)
{
    std::vector<std::string> chosen;
    auto alert = alertWithButtons(chosen);
    // Has the same title as the alert's own OK action but is a different object, so a match by
    // title alone would wrongly accept it.
    auto foreign = AlertAction::create("OK", AlertAction::Style::Default);
    EXPECT_FALSE(alert->selectAction(*foreign));
    alert->actions()[0]->setEnabled(false);
    EXPECT_FALSE(alert->selectAction(*alert->actions()[0]));
    EXPECT_EQ(alert->selectedAction(), nullptr);

    // The alert already holds a Cancel action from alertWithButtons, so adding another throws,
    // whatever its title.
    EXPECT_THROW(alert->addAction(AlertAction::create("Stop", AlertAction::Style::Cancel)), Exception);
    auto sheet = AlertController::create("Sheet", {}, AlertController::Style::ActionSheet);
    EXPECT_THROW(sheet->addTextFieldWithConfigurationHandler(), Exception);

    // An alert that was never presented still answers, on the main loop.
    ASSERT_TRUE(alert->selectAction(*alert->actions()[1]));
    EXPECT_TRUE(chosen.empty());
    EXPECT_TRUE(runUntil([&] { return chosen.size() == 1; }));
}

TEST_F(AlertControllerTest, ScriptedAnswersGoToTheAlertsInOrder)
{
    std::vector<std::string> chosen;
    // The three answers are queued before any alert exists and are used up in this order: index 2
    // is Cancel, the prompt answer fills the text field and picks OK, and the last one picks by
    // title.
    presenter->tapActionAtIndex(2);
    presenter->answerPrompt(true, { "typed" });
    presenter->tapActionWithTitle("Cancel");

    auto first = alertWithButtons(chosen);
    root().presentViewController(first, false);
    ASSERT_TRUE(runUntil([&] { return chosen.size() == 1; }));
    EXPECT_EQ(chosen.back(), "Cancel");

    // A screen that is no alert does not take an alert's answer.
    auto form = make<ViewController>();
    root().presentViewController(form, false);
    drain();
    // One of three answers went to the first alert; the plain screen took none, so two remain.
    EXPECT_EQ(presenter->pendingAnswerCount(), 2u);
    root().dismissViewController(false);

    auto prompt = alertWithButtons(chosen);
    prompt->addTextFieldWithConfigurationHandler();
    root().presentViewController(prompt, false);
    ASSERT_TRUE(runUntil([&] { return chosen.size() == 2; }));
    EXPECT_EQ(chosen.back(), "OK");
    EXPECT_EQ(prompt->textFields()[0]->text(), String("typed"));

    auto third = alertWithButtons(chosen);
    root().presentViewController(third, false);
    ASSERT_TRUE(runUntil([&] { return chosen.size() == 3; }));
    EXPECT_EQ(chosen.back(), "Cancel");
    EXPECT_EQ(presenter->presentedAlerts().size(), 3u);
    EXPECT_TRUE(presenter->failures().empty());
}

TEST_F(AlertControllerTest, AnAnswerQueuedLaterGoesToTheAlertShownAndAMisfitIsReported)
{
    std::vector<std::string> chosen;
    auto form = make<ViewController>();
    root().presentViewController(form, false);
    auto alert = alertWithButtons(chosen);
    // The alert is presented from the form, not from root, so two screens are stacked. With no
    // answer queued, it stays up and chosen stays empty.
    form->presentViewController(alert, false);
    drain();
    EXPECT_TRUE(chosen.empty());

    presenter->tapActionWithTitle("OK");
    ASSERT_TRUE(runUntil([&] { return chosen.size() == 1; }));

    bool formAnswered = false;
    // With the alert answered and gone, the form is the screen shown, so the callback receives it
    // and can dismiss it.
    presenter->answerScreen([&](ViewController& screen) {
        formAnswered = &screen == form.get();
        screen.dismissViewController(false);
    });
    ASSERT_TRUE(runUntil([&] { return formAnswered; }));
    EXPECT_EQ(root().presentedViewController(), nullptr);

    auto misfit = alertWithButtons(chosen);
    // Neither answer fits: no action is titled Later, and the prompt answer brings two texts for
    // an alert without text fields. Each is reported as a failure and runs no handler, so chosen
    // keeps its single entry.
    presenter->tapActionWithTitle("Later");
    presenter->answerPrompt(true, { "one", "two" });
    root().presentViewController(misfit, false);
    drain();
    // No action was chosen, so the test takes the alert down itself before root presents the next
    // one.
    misfit->dismissViewController(false);
    auto second = alertWithButtons(chosen);
    root().presentViewController(second, false);
    drain();
    EXPECT_EQ(presenter->failures().size(), 2u);
    EXPECT_EQ(chosen.size(), 1u);
}
