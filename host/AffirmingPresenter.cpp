#include "AffirmingPresenter.h"

#include "loop/RunLoop.h"
#include "ui/AlertAction.h"
#include "ui/AlertController.h"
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
        for (const char* title : { "Yes", "OK", "Launch" }) {
            if ((action = alert->actionWithTitle(title)))
                break;
        }
        if (!action)
            action = alert->cancelAction();
        std::fprintf(stderr, "%s: %s -> %s\n", alert->title().utf8().c_str(), alert->message().utf8().c_str(),
            action ? action->title().utf8().c_str() : "(no answer)");
        if (action)
            alert->selectAction(*action);
    });
}
