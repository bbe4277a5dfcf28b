/*
 * Finds a text to speak, puts a player panel into a task prompt and holds the run until the prompt
 * closes. perform creates the panel and sets it up, toForm links it to the prompt and may start
 * the speech, and fromForm or taskPromptCancelled stops it. The panel stays in m_panel until
 * cleanupAfterPerform, so the prompt's callbacks and the observer for the application going
 * inactive can reach it.
 */
#include "tasks/interaction/KPTask_TextToSpeech.h"

#include "engine/KPRuntimeActionContext.h"
#include "engine/KPTaskPrompt.h"
#include "loop/RunLoop.h"
#include "model/KPFieldTableBuilder.h"
#include "notify/NotificationCenter.h"
#include "runtime/Format.h"
#include "services/KPOrvexSupport.h"
#include "tasks/interaction/KPInteractionSupport.h"
#include "tasks/interaction/KPTextToSpeechViewController.h"
#include "ui/ViewController.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPTask_TextToSpeech,
    KPFieldTableBuilder table(b);
    table.answers({ .defaultTitle = "Text to Speech", .taskFunctionName = "textToSpeech" });
    using Row = KPPropertyRecipe;
    table.field<&KPTask_TextToSpeech::m_detectLanguage>("detectLanguage");
    table.field<&KPTask_TextToSpeech::m_speakImmediately>("speakImmediately");
    table.field<&KPTask_TextToSpeech::m_endTaskWhenSpeechFinished>("endTaskWhenSpeechFinished");
    table.hide({ "localInVariable", "localOutVariable", "alwaysPrompt" });
    table.redescribe(Row("defaultValue", "Text to Speak", KPEditors::note(nullptr, 2)).ofClass("NSString"));
    table.inGroup(1);
    table.describe(Row("detectLanguage", "Detect Language", KPEditors::boolean()).ofClass("NSNumber"));
    table.insertGroup(2);
    table.describe(Row("speakImmediately", "Speak Immediately", KPEditors::boolean()).ofClass("NSNumber"));
    table.describe(Row("endTaskWhenSpeechFinished", "End Task When Speech Finished", KPEditors::boolean()).ofClass("NSNumber"));
    b.conforms(KPTaskPromptDelegate::protocolName))

KPTask_TextToSpeech::KPTask_TextToSpeech() = default;
KPTask_TextToSpeech::~KPTask_TextToSpeech() = default;

RefPtr<KPTextToSpeechViewController> KPTask_TextToSpeech::panel() const
{
    return m_panel;
}

void KPTask_TextToSpeech::initializeNewTask(int64_t tasksType)
{
    KPTask::initializeNewTask(tasksType);
    // These are set for newly created tasks only; the members themselves start as false.
    m_speakImmediately = true;
    m_endTaskWhenSpeechFinished = true;
}

bool KPTask_TextToSpeech::takesInput() const
{
    String text = defaultValue() ? defaultValue().description() : String();
    // The input is needed if the task has no text of its own, or if that text itself refers to the
    // input.
    return text.isEmpty() || takesInputInText(text);
}

String KPTask_TextToSpeech::descriptionMarkup() const
{
    String text = defaultValue() ? defaultValue().description() : String();
    if (!text.isEmpty())
        return format("Synthesize speech from %@ text", { taggedText(text) });
    return format("Synthesize speech from %@ text", { taggedVariable(Value(inVariableTitle())) });
}

KPTaskResult KPTask_TextToSpeech::perform(const RefPtr<KPActionContext>& context, const Value& parent)
{
    auto* run = keepRunContext(context);
    if (!run)
        return KPTaskResult::Failed;
    Value expanded = expandDefaultValue();
    String text = expanded ? expanded.description() : String();
    // The test is made on the expanded text, so a template that expands to nothing also falls back
    // to the input.
    if (text.isEmpty()) {
        Value input = valueForInVariable();
        text = input ? input.description() : String();
    }
    if (text.isEmpty()) {
        // With nothing to speak, an optional task succeeds silently, while a mandatory one shows
        // its message and fails.
        if (!mandatory())
            return KPTaskResult::Success;
        showMandatoryMessageAndWait();
        return KPTaskResult::Failed;
    }
    if (!KPInteractionSupport::canAsk(*this))
        return KPInteractionSupport::answerWithoutAsking(*this, *run, Value(), "Text to Speech");

    // The observer is registered before the panel exists, hence the null check. It captures this,
    // so it has to be removed once the prompt has closed.
    NotificationObserver resignActive = NotificationCenter::defaultCenter().addObserver(willResignActiveNotification, [this](const Notification&) {
        if (m_panel)
            m_panel->setSpeaking(false);
    });
    RefPtr<View> content;
    // The panel gets its text and options before the prompt is shown, because toForm may start the
    // speech at once.
    RunLoop::performOnMainAndWait([&] {
        m_panel = KPTextToSpeechViewController::newInstance();
        content = m_panel->view();
        m_panel->setText(text);
        m_panel->setDetectLanguage(m_detectLanguage);
        m_panel->setEndTaskWhenSpeechFinished(m_endTaskWhenSpeechFinished);
    });
    RefPtr<ViewController> over(parent.as<ViewController>());
    // Without a view controller from the caller, the prompt is presented over the application's
    // root one.
    if (!over)
        over = KPOrvexSupport::orvexSupport()->rootViewController();
    KPTaskPrompt::showAndWait(this, RefPtr<KPRuntimeActionContext>(run), content, this, over);
    resignActive.remove();
    return run->taskResult();
}

void KPTask_TextToSpeech::cleanupAfterPerform()
{
    KPTask::cleanupAfterPerform();
    // Moving the reference out makes panel() answer null from here on, and the block then drops it
    // on the main thread, where the panel was made.
    RefPtr<KPTextToSpeechViewController> panel = std::move(m_panel);
    if (panel)
        RunLoop::performOnMainAndWait([&] { panel = nullptr; });
}

void KPTask_TextToSpeech::toForm(KPTaskPrompt& prompt)
{
    if (!m_panel)
        return;
    // The prompt is set before speaking starts, so the panel already knows its prompt whenever the
    // speech ends.
    m_panel->setTaskPrompt(&prompt);
    if (m_speakImmediately)
        m_panel->setSpeaking(true);
}

void KPTask_TextToSpeech::fromForm(KPTaskPrompt&)
{
    if (!m_panel)
        return;
    // Speech must not go on after the card has closed, and the panel must not keep a prompt that
    // is gone. taskPromptCancelled does the same for the other way out.
    m_panel->stop();
    m_panel->setTaskPrompt(nullptr);
}

void KPTask_TextToSpeech::taskPromptCancelled(KPTaskPrompt&)
{
    if (!m_panel)
        return;
    m_panel->stop();
    m_panel->setTaskPrompt(nullptr);
}
