#pragma once

#include "runtime/String.h"
#include "ui/Presenter.h"
#include <deque>
#include <vector>

namespace Orvex {

class AlertController;
class PromptScreen;
class Window;

// The presenter of tests: it shows every screen, records what was presented and dismissed, and
// answers screens as a script says.
//
// Answers are used in order: the next one goes to the next screen it fits (the button answers fit
// alerts and prompt screens, PromptScreen.h; `answerScreen` fits any screen). Each is applied on the main loop after the screen
// was presented, never inside `presentViewController`; an answer queued while a screen it fits is
// shown unanswered goes to that screen. Tests therefore run the main loop (`RunLoop::main().runUntil`)
// until what they wait for has happened. An answer that does not fit its screen (no such button, not
// an alert) is recorded in `failures()` and the screen stays unanswered. Main thread only.
class ScriptedPresenter final : public Presenter {
public:
    static RefPtr<ScriptedPresenter> create() { return make<ScriptedPresenter>(); }
    ScriptedPresenter();

    // Types the values into the alert's text fields, in order, then chooses the action.
    void tapActionWithTitle(const String& title, std::vector<String> textFieldValues = {});
    void tapActionAtIndex(size_t index, std::vector<String> textFieldValues = {});
    // A prompt: types the values, then chooses "OK" (else the first action that is not cancel-style)
    // or the cancel-style action; on a prompt screen, its confirming or cancelling button.
    void answerPrompt(bool ok, std::vector<String> textFieldValues = {});
    // Any screen: the function does what the person would.
    void answerScreen(std::function<void(ViewController&)>);
    size_t pendingAnswerCount() const { return m_answers.size(); }

    // Every controller presented, in order, and those dismissed since.
    const std::vector<RefPtr<ViewController>>& presentedControllers() const { return m_presented; }
    const std::vector<RefPtr<ViewController>>& dismissedControllers() const { return m_dismissed; }
    // The alerts among the presented controllers.
    std::vector<RefPtr<AlertController>> presentedAlerts() const;
    RefPtr<AlertController> lastAlert() const;
    const std::vector<String>& failures() const { return m_failures; }
    // The screen as a person would see it, the size of the device profile's, for a ScreenDriver.
    RefPtr<Window> window() const;

    bool canPresent() const override { return true; }
    void didPresent(ViewController&) override;
    void didDismiss(ViewController&) override;

private:
    struct Answer {
        enum class Kind : uint8_t { Title, Index, Prompt, Screen };
        Kind kind { Kind::Title };
        String title {};
        size_t index { 0 };
        bool ok { true };
        std::vector<String> textFieldValues {};
        std::function<void(ViewController&)> screen {};
    };
    static bool fits(const Answer&, const ViewController&);
    void enqueue(Answer);
    void schedule(Answer, RefPtr<ViewController>);
    void apply(const Answer&, ViewController&);
    void applyToPrompt(const Answer&, PromptScreen&);
    void fail(const String&);

    std::deque<Answer> m_answers;
    std::vector<RefPtr<ViewController>> m_presented;
    std::vector<RefPtr<ViewController>> m_dismissed;
    // Shown and still waiting for an answer, oldest first.
    std::deque<RefPtr<ViewController>> m_unanswered;
    std::vector<String> m_failures;
    RefPtr<Window> m_window;
};

} // namespace Orvex
