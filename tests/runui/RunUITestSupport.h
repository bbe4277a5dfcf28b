/*
 * Supplies both sides of a prompt under test: a delegate that plays the task and records its calls
 * in order, and a thread that plays the run and blocks in showAndWait. A test sets the delegate's
 * switches first, then starts the run and serves the main loop until finished() turns true.
 * Outcome and answer are meaningful only after that.
 */
#pragma once

#include "engine/KPRuntimeActionContext.h"
#include "engine/KPTask.h"
#include "engine/KPTaskPrompt.h"
#include "engine/KPTaskPromptDelegate.h"
#include "ui/Button.h"
#include "ui/TextField.h"
#include "ui/UITestSupport.h"
#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace OrvexTest {

// A task's side of the prompt: one text field, with every call recorded by name.
class RecordingPromptDelegate final : public Orvex::Object, public KPTaskPromptDelegate {
    ORVEX_OBJECT(RecordingPromptDelegate, Orvex::Object)
public:
    RecordingPromptDelegate() : field(Orvex::make<Orvex::TextField>(Orvex::Rect { { 0, 0 }, { 200, 34 } }))
    {
        field->setPlaceholder("Name");
    }

    bool canClose(KPTaskPrompt&) override
    {
        calls.push_back("canClose");
        return allowClose;
    }
    void toForm(KPTaskPrompt&) override
    {
        calls.push_back("toForm");
        field->setText(initialText);
    }
    void fromForm(KPTaskPrompt& prompt) override
    {
        calls.push_back("fromForm");
        answer = field->text();
        // One-shot: the exchange reads the flag and clears it, so only the first fromForm marks
        // the prompt as busy.
        if (std::exchange(becomeBusy, false))
            prompt.setInProgress(true);
    }
    void taskPromptCancelled(KPTaskPrompt&) override { calls.push_back("cancelled"); }
    void taskPromptWillAppear(KPTaskPrompt& prompt) override
    {
        calls.push_back("willAppear");
        // An empty title leaves the left button as the prompt made it.
        if (!leftButtonTitle.isEmpty()) {
            prompt.btnLeft()->setTitle(leftButtonTitle);
            prompt.btnLeft()->setHidden(false);
        }
    }
    void taskPromptDidAppear(KPTaskPrompt&) override { calls.push_back("didAppear"); }
    void taskPromptWillDisappear(KPTaskPrompt&) override { calls.push_back("willDisappear"); }
    bool buttonTapped(Orvex::Button& button, KPTaskPrompt& prompt) override
    {
        calls.push_back("tapped " + button.currentTitle().utf8());
        // Finishes with OK from inside the tap, so canClose and fromForm are recorded after the
        // tap itself.
        if (&button == prompt.btnLeft().get())
            prompt.doOK();
        return handleTaps;
    }

    Orvex::RefPtr<Orvex::TextField> field;
    Orvex::String initialText { "" };
    Orvex::String answer;
    Orvex::String leftButtonTitle;
    bool allowClose { true };
    bool becomeBusy { false };
    bool handleTaps { false };
    // Has no lock, so read it on the thread that makes the calls.
    std::vector<std::string> calls;
};

// A run thread that asks through the prompt while the test serves the main loop.
class PromptRun {
public:
    PromptRun(Orvex::RefPtr<KPTask> task, Orvex::RefPtr<KPRuntimeActionContext> context,
        Orvex::RefPtr<Orvex::View> content, Orvex::RefPtr<Orvex::Object> delegate)
        : m_context(context)
        , m_thread([this, task, context, content, delegate] {
            // The outcome is stored before the flag, so whoever sees finished() true also sees the
            // final outcome. The wake makes a sleeping main loop check its condition again.
            m_outcome = KPTaskPrompt::showAndWait(task, context, content, delegate, nullptr);
            m_finished = true;
            Orvex::RunLoop::main().wake();
        })
    {
    }
    // A test that failed half-way must not leave the run waiting.
    ~PromptRun()
    {
        if (!m_finished)
            m_context->condition().cancel();
        // Needed on every path: destroying a thread that is still joinable ends the process.
        m_thread.join();
    }
    bool finished() const { return m_finished; }
    // Reads Done until the run has finished, so check finished() first.
    Orvex::Presenter::Outcome outcome() const { return m_outcome; }

private:
    Orvex::RefPtr<KPRuntimeActionContext> m_context;
    std::atomic<bool> m_finished { false };
    std::atomic<Orvex::Presenter::Outcome> m_outcome { Orvex::Presenter::Outcome::Done };
    // Declared last because members are built in this order: the thread uses the context and both
    // atomics as soon as it starts.
    std::thread m_thread;
};

inline Orvex::RefPtr<KPTask> askingTask(const char* title = "Ask Name")
{
    auto task = Orvex::make<KPTask>();
    task->setTitle(title);
    return task;
}

} // namespace OrvexTest
