/*
 * Builds alerts from option bits and, in the "show" forms, presents them. Every public form that
 * makes an alert goes through one builder, which turns the bits into buttons and wires each button
 * to the completion. The forms without "show" only return the alert, so their caller has to
 * present it. Main-thread use is assumed and not checked.
 */
#include "utilities/UIAlertControllerExtended.h"

#include "runtime/WeakPtr.h"
#include "services/KPOrvexSupport.h"
#include "ui/AlertController.h"
#include "ui/TextField.h"
#include "utilities/UIViewControllerExtended.h"

using namespace Orvex;

namespace UIAlertControllerExtended {

namespace {

struct Button {
    int32_t option;
    const char* title;
    AlertAction::Style style;
};

// The row order is the button order. A new option needs a row here as well as its enum value, or
// its bit is silently ignored.
constexpr Button buttons[] = {
    { OptionOK, "OK", AlertAction::Style::Default },
    { OptionYes, "Yes", AlertAction::Style::Default },
    { OptionNo, "No", AlertAction::Style::Default },
    { OptionLater, "Later", AlertAction::Style::Default },
    { OptionSettings, "Settings", AlertAction::Style::Default },
    { OptionContinue, "Continue", AlertAction::Style::Default },
    { OptionDelete, "Delete", AlertAction::Style::Destructive },
    { OptionCancel, "Cancel", AlertAction::Style::Cancel },
};

RefPtr<AlertController> build(const String& title, const String& message, const Completion& completion, int32_t options)
{
    auto alert = AlertController::create(title, message, AlertController::Style::Alert);
    // The alert holds its actions, so their handlers hold it weakly.
    WeakPtr<AlertController> weakAlert(alert);
    for (const Button& button : buttons) {
        // Options 20 (4 + 16) give "No" and "Cancel"; options 0 give an alert without buttons.
        if (!(options & button.option))
            continue;
        AlertAction::Handler handler;
        // Calling an empty std::function throws, so without a completion the action gets an empty
        // handler instead of a wrapper.
        if (completion) {
            handler = [completion, weakAlert, option = button.option](AlertAction&) {
                // The strong reference keeps the alert alive while the completion runs. If the
                // alert is already gone, the completion is not called.
                if (RefPtr<AlertController> alert = weakAlert.strongRef())
                    completion(*alert, option);
            };
        }
        alert->addAction(AlertAction::create(String(button.title), button.style, std::move(handler)));
    }
    return alert;
}

RefPtr<AlertController> show(RefPtr<AlertController> alert)
{
    // With no controller to present on, the alert is still returned, but its completion will not
    // run unless the caller presents it.
    if (RefPtr<ViewController> top = presentedViewController())
        UIViewControllerExtended::presentViewController(*top, alert);
    return alert;
}

} // namespace

RefPtr<AlertController> questionWithTitle(
    const String& title, const String& message, Completion completion, int32_t options, const String&)
{
    return build(title, message, completion, options);
}

RefPtr<AlertController> questionWithTitle(
    const String& title, const String& message, Completion completion, int32_t options)
{
    return build(title, message, completion, options);
}

RefPtr<AlertController> showQuestionWithTitle(
    const String& title, const String& message, Completion completion, int32_t options)
{
    return show(build(title, message, completion, options));
}

RefPtr<AlertController> alertWithTitle(const String& title, const String& message, Completion completion)
{
    return build(title, message, completion, OptionOK);
}

RefPtr<AlertController> showWithTitle(const String& title, const String& message, Completion completion)
{
    return show(build(title, message, completion, OptionOK));
}

RefPtr<AlertController> promptWithTitle(
    const String& title, const String& message, Completion completion, int32_t, bool secure, const String& questionText)
{
    auto alert = build(title, message, completion, OptionOK);
    // The lambda captures the arguments by reference, so it has to run before this method returns
    // and must not be kept for later.
    alert->addTextFieldWithConfigurationHandler([&](TextField& field) {
        field.setSecureTextEntry(secure);
        field.setText(questionText);
    });
    return alert;
}

RefPtr<AlertController> showPromptWithTitle(const String& title, const String& message, Completion completion,
    int32_t options, bool secure, const String& questionText)
{
    // The text field is added before the alert is presented.
    return show(promptWithTitle(title, message, completion, options, secure, questionText));
}

RefPtr<ViewController> presentedViewController()
{
    return KPOrvexSupport::orvexSupport()->topmostPresentedViewController();
}

} // namespace UIAlertControllerExtended
