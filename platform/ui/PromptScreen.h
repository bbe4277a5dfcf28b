#pragma once

#include "runtime/String.h"
#include <functional>
#include <vector>

namespace Orvex {

// A screen that asks a person something as an alert does without being one (a card with a title,
// content, fields and buttons). Presenters that cannot draw it, the terminal, and test scripts answer
// it through this interface; a window shows the screen itself. A controller adopts it beside its base
// class. Main thread only.
class PromptScreen {
public:
    enum class ButtonRole : uint8_t { Other, Confirm, Cancel };
    struct Field {
        String label;
        String value;
        bool isSecure { false };
        std::function<void(const String&)> setValue;
    };
    struct Button {
        String title;
        ButtonRole role { ButtonRole::Other };
        bool isEnabled { true };
    };

    virtual ~PromptScreen() = default;

    // Whether a person can answer yet: a screen that fills itself in after it appeared says no until then.
    virtual bool isReadyForAnswer() const { return true; }

    virtual String promptTitle() const = 0;
    // The content a person reads, as lines of text.
    virtual std::vector<String> promptLines() const = 0;
    // What a person fills in, in order.
    virtual std::vector<Field> promptFields() = 0;
    virtual std::vector<Button> promptButtons() const = 0;
    // Taps the button at the index; false when there is none or it cannot be chosen now.
    virtual bool choosePromptButton(size_t index) = 0;
};

} // namespace Orvex
