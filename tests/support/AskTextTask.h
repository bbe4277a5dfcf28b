#pragma once

#include "engine/KPTask.h"
#include "engine/KPTaskPromptDelegate.h"

namespace Orvex {
class TextField;
}

// A task only tests have: it asks for a line of text in the task prompt (one text field) and gives the
// answer as its output and "$current". No task of the library asks through a text field yet, and the run
// screens' end-to-end tests need one.
class TestTask_AskText final : public KPTask, public KPTaskPromptDelegate {
    ORVEX_OBJECT(TestTask_AskText, KPTask)
public:
    TestTask_AskText() = default;

    KPTaskResult perform(const Orvex::RefPtr<KPActionContext>&, const Orvex::Value& parent) override;

    bool canClose(KPTaskPrompt&) override { return true; }
    void toForm(KPTaskPrompt&) override { }
    void fromForm(KPTaskPrompt&) override;

private:
    Orvex::RefPtr<Orvex::TextField> m_field;
    Orvex::String m_answer;
};
