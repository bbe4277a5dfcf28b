#pragma once

#include "runtime/String.h"
#include <cstdint>
#include <functional>

namespace Orvex {
class AlertController;
class ViewController;
} // namespace Orvex

// One way for the whole program to ask a question, show a message or ask for a line of text: alerts
// (never action sheets) whose buttons come from option bits and whose completion gets the alert and the
// bit of the button chosen. The "show" forms present the alert on the host support's topmost presented
// controller, and present nothing where there is no screen; every form returns the alert. None of them
// waits: the answer comes later through the completion, on the main thread. Main thread only.
namespace UIAlertControllerExtended {

// The buttons, added in the order OK, Yes, No, Later, Settings, Continue, Delete, Cancel whatever the
// bits' values; other bits add nothing.
enum Option : int32_t {
    OptionYes = 1,
    OptionNo = 4,
    OptionOK = 8,
    OptionCancel = 16,
    OptionLater = 32,
    OptionSettings = 64,
    OptionContinue = 128,
    OptionDelete = 256,
};

// Without a completion, a button only dismisses the alert.
using Completion = std::function<void(Orvex::AlertController&, int32_t option)>;

// The question text is accepted and not used.
Orvex::RefPtr<Orvex::AlertController> questionWithTitle(const Orvex::String& title, const Orvex::String& message,
    Completion, int32_t options, const Orvex::String& questionText);
Orvex::RefPtr<Orvex::AlertController> questionWithTitle(
    const Orvex::String& title, const Orvex::String& message, Completion, int32_t options);
Orvex::RefPtr<Orvex::AlertController> showQuestionWithTitle(
    const Orvex::String& title, const Orvex::String& message, Completion, int32_t options);

// "OK" only, reporting OptionOK.
Orvex::RefPtr<Orvex::AlertController> alertWithTitle(
    const Orvex::String& title, const Orvex::String& message, Completion = {});
Orvex::RefPtr<Orvex::AlertController> showWithTitle(
    const Orvex::String& title, const Orvex::String& message, Completion = {});

// "OK" only, reporting OptionOK, whatever the options, and one text field holding the question text;
// the completion reads what was typed from the alert's text field.
Orvex::RefPtr<Orvex::AlertController> promptWithTitle(const Orvex::String& title, const Orvex::String& message,
    Completion, int32_t options, bool secure, const Orvex::String& questionText);
Orvex::RefPtr<Orvex::AlertController> showPromptWithTitle(const Orvex::String& title, const Orvex::String& message,
    Completion, int32_t options, bool secure, const Orvex::String& questionText);

// The host support's topmost presented controller: where the "show" forms present.
Orvex::RefPtr<Orvex::ViewController> presentedViewController();

} // namespace UIAlertControllerExtended
