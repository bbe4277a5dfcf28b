/*
 * Asks for a line of text during a run and gives it out as the task's output. perform has the main
 * thread build the text field, waits in the prompt with itself as delegate, and publishes m_answer
 * only on OK; fromForm is where the field's text reaches m_answer.
 */
#include "support/AskTextTask.h"

#include "engine/KPRuntimeActionContext.h"
#include "engine/KPTaskPrompt.h"
#include "loop/RunLoop.h"
#include "runtime/ClassBuilder.h"
#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/TextField.h"
#include "ui/ViewController.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(TestTask_AskText, b.conforms(KPTaskPromptDelegate::protocolName))

void TestTask_AskText::fromForm(KPTaskPrompt&)
{
    m_answer = m_field->text();
}

KPTaskResult TestTask_AskText::perform(const RefPtr<KPActionContext>& context, const Value& parent)
{
    auto* run = keepRunContext(context);
    if (!run)
        return KPTaskResult::Failed;
    // Cleared so that a second perform cannot give out an earlier prompt's answer.
    m_answer = {};
    RunLoop::performOnMainAndWait([this] {
        m_field = make<TextField>(Rect { { 0, 0 }, { 240, 34 } });
        m_field->setPlaceholder("Name");
        m_field->setAccessibilityIdentifier("answer");
    });
    RefPtr<ViewController> over(parent.as<ViewController>());
    KPTaskPrompt::showAndWait(this, run, m_field, this, over);
    KPTaskResult result = run->taskResult();
    if (result == KPTaskPrompt::OK)
        setValueForOutVariable(Value(m_answer));
    return result;
}
