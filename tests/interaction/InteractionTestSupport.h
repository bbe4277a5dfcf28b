#pragma once

#include "engine/KPTaskPrompt.h"
#include "flowtasks/FlowTaskProbes.h"
#include "loop/RunLoop.h"
#include "model/KPAction.h"
#include "runtime/Dictionary.h"
#include "support/FlowTestSupport.h"
#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/ScriptedPresenter.h"

namespace OrvexTest {

// A run of one action on a thread of its own with the given variables ("$current" among them), while the
// test serves the main loop and the scripted presenter answers.
inline std::unique_ptr<RunResult> runWithVariables(const Orvex::RefPtr<KPAction>& action,
    std::initializer_list<std::pair<const char*, Orvex::Value>> variables)
{
    auto arguments = Orvex::Dictionary::create();
    for (const auto& [name, value] : variables)
        arguments->set(Orvex::Value(Orvex::String(name)), value);
    return FlowTest::runOnThread([action, arguments] { return FlowTest::run(action, arguments.get()); });
}

// The same, started on its thread while the test goes on serving the main loop and answering. A test
// that answers installs its scripted presenter (`scripted()`) before it starts the run: a run that asks
// before it is installed finds nothing that can ask.
inline std::unique_ptr<ThreadedRun> startWithVariables(const Orvex::RefPtr<KPAction>& action,
    std::initializer_list<std::pair<const char*, Orvex::Value>> variables)
{
    auto arguments = Orvex::Dictionary::create();
    for (const auto& [name, value] : variables)
        arguments->set(Orvex::Value(Orvex::String(name)), value);
    return std::make_unique<ThreadedRun>([action, arguments] { return FlowTest::run(action, arguments.get()); });
}

// The task prompt on screen once it is ready for an answer; null when none came in time.
inline Orvex::RefPtr<KPTaskPrompt> readyCard(Orvex::ScriptedPresenter& presenter)
{
    Orvex::RefPtr<KPTaskPrompt> card;
    runLoopUntil(Orvex::RunLoop::main(), [&] {
        for (const auto& screen : presenter.presentedControllers()) {
            auto* prompt = dynamic_cast<KPTaskPrompt*>(screen.get());
            if (prompt && prompt->presentingViewController() && prompt->isReadyForAnswer())
                card = prompt;
        }
        return bool(card);
    });
    return card;
}

// Types the values into the card's fields, then taps OK (else Cancel) as a person would.
inline void answerCard(KPTaskPrompt& card, const std::vector<Orvex::String>& values, bool ok = true)
{
    auto fields = card.promptFields();
    for (size_t index = 0; index < values.size() && index < fields.size(); ++index)
        fields[index].setValue(values[index]);
    auto buttons = card.promptButtons();
    auto role = ok ? Orvex::PromptScreen::ButtonRole::Confirm : Orvex::PromptScreen::ButtonRole::Cancel;
    for (size_t index = 0; index < buttons.size(); ++index) {
        if (buttons[index].role == role) {
            card.choosePromptButton(index);
            return;
        }
    }
}

} // namespace OrvexTest
