/*
 * Answers alerts in place of a person. didPresent passes over controllers that are not alerts; for
 * an alert it posts a closure to the main loop that picks an action, writes the title, message and
 * answer to the standard error, and then selects the action.
 */
#include "AffirmingPresenter.h"

#include "loop/RunLoop.h"
#include "ui/AlertAction.h"
#include "ui/AlertController.h"
#include "ui/TerminalText.h"
#include <cstdio>

using namespace Orvex;

AffirmingPresenter::AffirmingPresenter()
{
    makeRootViewController();
}

void AffirmingPresenter::didPresent(ViewController& controller)
{
    if (!controller.isKindOf(AlertController::staticClass()))
        return;
    RefPtr<AlertController> alert(static_cast<AlertController*>(&controller));
    // Answered on the main loop, never inside the presentation, as a person would.
    RunLoop::main().post([alert] {
        RefPtr<AlertAction> action;
        // The order decides: an alert with both "OK" and "Yes" gets "Yes". With none of the three,
        // the cancel action is taken if there is one.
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
