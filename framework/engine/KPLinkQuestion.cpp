/*
 * Presents a question and reports the chosen option through a callback, which is also called when
 * the question could not be shown.
 */
#include "engine/KPLinkQuestion.h"

#include "ui/AlertController.h"
#include "utilities/UIAlertControllerExtended.h"
#include "utilities/UIViewControllerExtended.h"

using namespace Orvex;

namespace KPLinkQuestion {

void ask(const String& title, const String& message, int32_t options, Answer answer)
{
    auto alert = UIAlertControllerExtended::questionWithTitle(
        title, message, [answer](AlertController&, int32_t option) { answer(option); }, options);
    if (!show(alert))
        answer(unanswered);
}

bool show(const RefPtr<AlertController>& alert)
{
    if (RefPtr<ViewController> top = UIAlertControllerExtended::presentedViewController())
        UIViewControllerExtended::presentViewController(*top, alert);
    // Judged by the alert's state after the attempt, so a missing controller and a presentation
    // that did not happen both give NO.
    return alert->presentingViewController() != nullptr;
}

} // namespace KPLinkQuestion
