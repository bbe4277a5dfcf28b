#include "engine/KPRunPrompt.h"

#include "engine/KPRuntimeActionContext.h"
#include "ui/AlertController.h"
#include "ui/Presenter.h"
#include "utilities/UIAlertControllerExtended.h"
#include <functional>
#include <memory>

using namespace Orvex;

namespace KPRunPrompt {

namespace {

// Presents the alert that `make` builds and waits for its answer; the alert counts as shown only once
// something presented it.
bool presentAlertAndWait(KPRuntimeActionContext& context,
    const std::function<RefPtr<AlertController>(UIAlertControllerExtended::Completion)>& make)
{
    if (!canPresent())
        return false;
    auto outcome = Presenter::presentAndWait(context.conditionWait(), [&make](Presenter::Done done) -> RefPtr<ViewController> {
        auto alert = make([done](AlertController&, int32_t) { done(); });
        return alert && alert->presentingViewController() ? alert : nullptr;
    });
    return outcome == Presenter::Outcome::Done;
}

} // namespace

bool canPresent()
{
    auto presenter = Presenter::current();
    return presenter && presenter->canPresent();
}

bool showMessageAndWait(KPRuntimeActionContext& context, const String& title, const String& message)
{
    String shownTitle = title.isEmpty() ? String("Error") : title;
    return presentAlertAndWait(context, [&](UIAlertControllerExtended::Completion completion) {
        return UIAlertControllerExtended::showWithTitle(shownTitle, message, std::move(completion));
    });
}

std::optional<int32_t> askYesNoAndWait(KPRuntimeActionContext& context, const String& title, const String& message)
{
    // Written on the main thread by the alert's handler, read here after the wait has ended.
    auto answer = std::make_shared<int32_t>(0);
    bool shown = presentAlertAndWait(context, [&](UIAlertControllerExtended::Completion completion) {
        return UIAlertControllerExtended::showQuestionWithTitle(
            title, message,
            [answer, completion](AlertController& alert, int32_t option) {
                *answer = option;
                completion(alert, option);
            },
            UIAlertControllerExtended::OptionYes | UIAlertControllerExtended::OptionNo);
    });
    if (!shown)
        return std::nullopt;
    return *answer;
}

} // namespace KPRunPrompt
