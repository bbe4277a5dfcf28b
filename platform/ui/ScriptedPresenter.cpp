/*
 * Pairs scripted answers with presented screens, whichever comes first. Answers without a screen
 * wait in one queue and screens without an answer in another; a match from either side is posted
 * to the main loop, where the answer fills in fields and chooses a button, or runs the script's
 * function. Problems met while applying an answer to an alert or prompt are logged and collected
 * instead of stopping the test.
 */
#include "ui/ScriptedPresenter.h"

#include "loop/RunLoop.h"
#include "runtime/Log.h"
#include "ui/AlertController.h"
#include "ui/DeviceProfile.h"
#include "ui/PromptScreen.h"
#include "ui/TextField.h"
#include "ui/Window.h"
#include <algorithm>

namespace Orvex {

ScriptedPresenter::ScriptedPresenter()
{
    makeRootViewController();
    m_window = make<Window>(DeviceProfile::current().screenBounds());
    m_window->setRootViewController(rootViewController());
}

RefPtr<Window> ScriptedPresenter::window() const
{
    return m_window;
}

void ScriptedPresenter::tapActionWithTitle(const String& title, std::vector<String> textFieldValues)
{
    enqueue({ .kind = Answer::Kind::Title, .title = title, .textFieldValues = std::move(textFieldValues) });
}

void ScriptedPresenter::tapActionAtIndex(size_t index, std::vector<String> textFieldValues)
{
    enqueue({ .kind = Answer::Kind::Index, .index = index, .textFieldValues = std::move(textFieldValues) });
}

void ScriptedPresenter::answerPrompt(bool ok, std::vector<String> textFieldValues)
{
    enqueue({ .kind = Answer::Kind::Prompt, .ok = ok, .textFieldValues = std::move(textFieldValues) });
}

void ScriptedPresenter::answerScreen(std::function<void(ViewController&)> function)
{
    enqueue({ .kind = Answer::Kind::Screen, .screen = std::move(function) });
}

// Decides by kind of screen only. Whether the title, index or field count suits the screen is
// found out when the answer is applied.
bool ScriptedPresenter::fits(const Answer& answer, const ViewController& screen)
{
    return answer.kind == Answer::Kind::Screen || screen.isKindOf(AlertController::staticClass())
        || dynamic_cast<const PromptScreen*>(&screen);
}

void ScriptedPresenter::enqueue(Answer answer)
{
    // Screens that went away unanswered are dropped here, since dismissal only records them;
    // otherwise a late answer could be spent on a screen no longer shown.
    std::erase_if(m_unanswered, [](auto& screen) { return !screen->presentingViewController(); });
    // The oldest screen that fits is taken, not simply the oldest: with a plain screen and then an
    // alert waiting, a title answer goes to the alert and the plain screen keeps waiting.
    auto screen
        = std::find_if(m_unanswered.begin(), m_unanswered.end(), [&](auto& each) { return fits(answer, *each); });
    if (screen == m_unanswered.end()) {
        m_answers.push_back(std::move(answer));
        return;
    }
    // The reference is moved out before the erase, which invalidates the iterator.
    RefPtr<ViewController> answered = std::move(*screen);
    m_unanswered.erase(screen);
    schedule(std::move(answer), std::move(answered));
}

void ScriptedPresenter::didPresent(ViewController& controller)
{
    RefPtr<ViewController> screen(&controller);
    m_presented.push_back(screen);
    // Only the front answer is considered, which keeps the script in order. If it is a title
    // answer and a plain screen appears, the screen waits, even when an answer further back would
    // fit it.
    if (m_answers.empty() || !fits(m_answers.front(), *screen)) {
        m_unanswered.push_back(std::move(screen));
        return;
    }
    Answer answer = std::move(m_answers.front());
    m_answers.pop_front();
    schedule(std::move(answer), std::move(screen));
}

void ScriptedPresenter::didDismiss(ViewController& controller)
{
    m_dismissed.push_back(&controller);
}

void ScriptedPresenter::schedule(Answer answer, RefPtr<ViewController> screen)
{
    // The task holds references to both the presenter and the screen, so they outlive the wait
    // even if the screen is dismissed meanwhile.
    RunLoop::main().post([self = RefPtr<ScriptedPresenter>(this), answer = std::move(answer),
                             screen = std::move(screen)] { self->apply(answer, *screen); });
}

void ScriptedPresenter::fail(const String& reason)
{
    Log::write("Scripted presenter: %@", { reason });
    m_failures.push_back(reason);
}

void ScriptedPresenter::apply(const Answer& answer, ViewController& screen)
{
    if (answer.kind == Answer::Kind::Screen) {
        answer.screen(screen);
        return;
    }
    if (auto* prompt = dynamic_cast<PromptScreen*>(&screen)) {
        // A prompt that is not ready gets the same answer again on a later turn. The retries end
        // once it is no longer presented; without that condition a dismissed prompt that never
        // became ready would be retried forever.
        if (!prompt->isReadyForAnswer() && screen.presentingViewController()) {
            schedule(answer, &screen);
            return;
        }
        applyToPrompt(answer, *prompt);
        return;
    }
    auto* alert = screen.isKindOf(AlertController::staticClass()) ? static_cast<AlertController*>(&screen) : nullptr;
    if (!alert) {
        fail("expected an alert, got " + screen.className());
        return;
    }
    auto& fields = alert->textFields();
    // Checked before anything is typed, so a failure here leaves the alert untouched. Fewer values
    // are fine: one value for two fields fills the first and leaves the second as it was.
    if (answer.textFieldValues.size() > fields.size()) {
        fail("more text field values than the alert \"" + alert->title() + "\" has fields");
        return;
    }
    RefPtr<AlertAction> action;
    auto& actions = alert->actions();
    switch (answer.kind) {
    case Answer::Kind::Title:
        action = alert->actionWithTitle(answer.title);
        break;
    case Answer::Kind::Index:
        // An index past the end leaves the action null, which is reported below together with an
        // unknown title or a missing cancel action.
        if (answer.index < actions.size())
            action = actions[answer.index];
        break;
    case Answer::Kind::Prompt:
        if (!answer.ok) {
            action = alert->cancelAction();
            break;
        }
        action = alert->actionWithTitle("OK");
        if (!action) {
            auto found = std::find_if(
                actions.begin(), actions.end(), [](auto& each) { return each->style() != AlertAction::Style::Cancel; });
            if (found != actions.end())
                action = *found;
        }
        break;
    case Answer::Kind::Screen:
        break;
    }
    if (!action) {
        fail("the alert \"" + alert->title() + "\" has no such action");
        return;
    }
    // The values go in before the action is chosen, so that whatever the choice sets off finds
    // them in the fields.
    for (size_t index = 0; index < answer.textFieldValues.size(); ++index)
        fields[index]->setText(answer.textFieldValues[index]);
    if (!alert->selectAction(*action))
        fail("the action \"" + action->title() + "\" of the alert \"" + alert->title() + "\" cannot be chosen");
}

// Follows the same order as for alerts: check the number of values, find the button, fill the
// fields, then choose. Buttons are handled by position, with the button count standing for none
// found.
void ScriptedPresenter::applyToPrompt(const Answer& answer, PromptScreen& prompt)
{
    String title = prompt.promptTitle();
    std::vector<PromptScreen::Field> fields = prompt.promptFields();
    if (answer.textFieldValues.size() > fields.size()) {
        fail("more text field values than the prompt \"" + title + "\" has fields");
        return;
    }
    std::vector<PromptScreen::Button> buttons = prompt.promptButtons();
    // When no button has the role, the search stops at the end and yields the button count, which
    // the range check below turns into a failure.
    auto withRole = [&](PromptScreen::ButtonRole role) {
        return static_cast<size_t>(std::find_if(buttons.begin(), buttons.end(), [&](auto& each) {
            return each.role == role;
        }) - buttons.begin());
    };
    size_t index = buttons.size();
    switch (answer.kind) {
    case Answer::Kind::Title:
        index = static_cast<size_t>(std::find_if(buttons.begin(), buttons.end(), [&](auto& each) {
            return each.title == answer.title;
        }) - buttons.begin());
        break;
    case Answer::Kind::Index:
        index = answer.index;
        break;
    case Answer::Kind::Prompt:
        index = withRole(answer.ok ? PromptScreen::ButtonRole::Confirm : PromptScreen::ButtonRole::Cancel);
        break;
    case Answer::Kind::Screen:
        break;
    }
    // Also catches an index taken straight from the script: with two buttons, 0 and 1 pass and 2
    // fails.
    if (index >= buttons.size()) {
        fail("the prompt \"" + title + "\" has no such button");
        return;
    }
    for (size_t field = 0; field < answer.textFieldValues.size(); ++field)
        fields[field].setValue(answer.textFieldValues[field]);
    if (!prompt.choosePromptButton(index))
        fail("the button \"" + buttons[index].title + "\" of the prompt \"" + title + "\" cannot be chosen");
}

std::vector<RefPtr<AlertController>> ScriptedPresenter::presentedAlerts() const
{
    // Filtered anew from the full record on each call, so alerts that have since been dismissed
    // are included.
    std::vector<RefPtr<AlertController>> alerts;
    for (auto& controller : m_presented) {
        if (controller->isKindOf(AlertController::staticClass()))
            alerts.push_back(static_cast<AlertController*>(controller.get()));
    }
    return alerts;
}

RefPtr<AlertController> ScriptedPresenter::lastAlert() const
{
    auto alerts = presentedAlerts();
    return alerts.empty() ? nullptr : alerts.back();
}

} // namespace Orvex
