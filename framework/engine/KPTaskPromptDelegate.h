#pragma once

namespace Orvex {
class Button;
}

class KPTaskPrompt;

// What the task that asks does for its prompt: it moves values between its content view and its
// properties and may keep the card up. Delegates travel as plain objects that adopt this interface;
// the prompt calls it on the main thread.
class KPTaskPromptDelegate {
public:
    static constexpr const char* protocolName = "KPTaskPromptDelegate";

    virtual ~KPTaskPromptDelegate() = default;

    // NO keeps the card up after OK; the delegate explains why itself.
    virtual bool canClose(KPTaskPrompt&) = 0;
    virtual void toForm(KPTaskPrompt&) = 0;
    virtual void fromForm(KPTaskPrompt&) = 0;

    virtual void taskPromptCancelled(KPTaskPrompt&) { }
    virtual void taskPromptWillAppear(KPTaskPrompt&) { }
    virtual void taskPromptDidAppear(KPTaskPrompt&) { }
    virtual void taskPromptWillDisappear(KPTaskPrompt&) { }
    // YES when the delegate handled the tap of the title bar's left or right button.
    virtual bool buttonTapped(Orvex::Button&, KPTaskPrompt&) { return false; }
    virtual void colorAppearanceChanged(KPTaskPrompt&) { }
};
