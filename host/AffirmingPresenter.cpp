#include "AffirmingPresenter.h"

#include "loop/RunLoop.h"
#include "ui/AlertAction.h"
#include "ui/AlertController.h"
#include "ui/PromptScreen.h"
#include "ui/TerminalText.h"
#include <cstdio>

using namespace Orvex;

AffirmingPresenter::AffirmingPresenter()
{
    makeRootViewController();
}

// A card that asks as an alert does is confirmed as it stands, once it has been filled in.
static void confirmPromptWhenReady(RefPtr<ViewController> controller)
{
    RunLoop::main().post([controller] {
        auto* prompt = dynamic_cast<PromptScreen*>(controller.get());
        if (!prompt || !controller->presentingViewController())
            return;
        if (!prompt->isReadyForAnswer()) {
            confirmPromptWhenReady(controller);
            return;
        }
        auto buttons = prompt->promptButtons();
        for (size_t index = 0; index < buttons.size(); ++index) {
            if (buttons[index].role != PromptScreen::ButtonRole::Confirm || !buttons[index].isEnabled)
                continue;
            using TerminalText::LineBreaks;
            std::fprintf(stderr, "%s -> %s\n", TerminalText::visible(prompt->promptTitle(), LineBreaks::Shown).c_str(),
                TerminalText::visible(buttons[index].title, LineBreaks::Shown).c_str());
            prompt->choosePromptButton(index);
            return;
        }
    });
}

void AffirmingPresenter::didPresent(ViewController& controller)
{
    if (dynamic_cast<PromptScreen*>(&controller)) {
        confirmPromptWhenReady(&controller);
        return;
    }
    if (!controller.isKindOf(AlertController::staticClass()))
        return;
    RefPtr<AlertController> alert(static_cast<AlertController*>(&controller));
    // Answered on the main loop, never inside the presentation, as a person would.
    RunLoop::main().post([alert] {
        RefPtr<AlertAction> action;
        for (const char* title : { "Yes", "OK", "Launch" }) {
            if ((action = alert->actionWithTitle(title)))
                break;
        }
        if (!action)
            action = alert->cancelAction();
        using TerminalText::LineBreaks;
        std::fprintf(stderr, "%s: %s -> %s\n", TerminalText::visible(alert->title(), LineBreaks::Shown).c_str(),
            TerminalText::visible(alert->message(), LineBreaks::Kept).c_str(),
            action ? TerminalText::visible(action->title(), LineBreaks::Shown).c_str() : "(no answer)");
        if (action)
            alert->selectAction(*action);
    });
}
