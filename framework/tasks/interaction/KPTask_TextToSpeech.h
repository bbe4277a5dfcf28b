#pragma once

#include "engine/KPTask.h"
#include "engine/KPTaskPromptDelegate.h"

class KPTextToSpeechViewController;

// Text to Speech: reads its text aloud on a player panel in the task prompt, the spoken word
// highlighted; the run waits until the card closes, by itself at the end of the speech if asked to.
class KPTask_TextToSpeech final : public KPTask, public KPTaskPromptDelegate {
    ORVEX_OBJECT(KPTask_TextToSpeech, KPTask)
public:
    // Posted on the main thread when the application stops being active; the speech pauses.
    static constexpr const char* willResignActiveNotification = "UIApplicationWillResignActiveNotification";

    KPTask_TextToSpeech();
    ~KPTask_TextToSpeech() override;
    void initializeNewTask(int64_t tasksType) override;

    bool detectLanguage() const { return m_detectLanguage; }
    void setDetectLanguage(bool value) { setField<&KPTask_TextToSpeech::m_detectLanguage>(value); }
    bool speakImmediately() const { return m_speakImmediately; }
    void setSpeakImmediately(bool value) { setField<&KPTask_TextToSpeech::m_speakImmediately>(value); }
    bool endTaskWhenSpeechFinished() const { return m_endTaskWhenSpeechFinished; }
    void setEndTaskWhenSpeechFinished(bool value) { setField<&KPTask_TextToSpeech::m_endTaskWhenSpeechFinished>(value); }

    bool isAvailable(int64_t tasksType) const override { return tasksType != 8; }
    bool isVoidTaskFunction() const override { return true; }
    bool takesInput() const override;
    Orvex::String mandatoryMessage() const override { return "There are no text to speak"; }
    Orvex::String descriptionMarkup() const override;
    KPTaskResult perform(const Orvex::RefPtr<KPActionContext>&, const Orvex::Value& parent) override;
    void cleanupAfterPerform() override;

    // The panel of the current run.
    Orvex::RefPtr<KPTextToSpeechViewController> panel() const;

    bool canClose(KPTaskPrompt&) override { return true; }
    void toForm(KPTaskPrompt&) override;
    void fromForm(KPTaskPrompt&) override;
    void taskPromptCancelled(KPTaskPrompt&) override;

private:
    bool m_detectLanguage { false };
    bool m_speakImmediately { false };
    bool m_endTaskWhenSpeechFinished { false };
    Orvex::RefPtr<KPTextToSpeechViewController> m_panel;
};
