#pragma once

#include "engine/KPTask.h"
#include "engine/KPTaskPromptDelegate.h"
#include "tasks/media/KPAudioCaptureControllerDelegate.h"

namespace Orvex {
class ViewController;
} // namespace Orvex

class KPAudioCaptureController;

// Capture Audio: records up to 30 seconds from the microphone and hands the recording on as an audio
// data value (MPEG-4 AAC, "recording.m4a", 44.1 kHz mono). In a screen that hosts inlaid views (the chat)
// it puts a single record button there, records at once and stops by itself after a pause; elsewhere
// the recorder screen is the content of the task prompt. Every run records into a file of its own in
// the run's temporary folder, deleted after the task.
class KPTask_AudioCapture final : public KPTask, public KPTaskPromptDelegate, public KPAudioCaptureControllerDelegate {
    ORVEX_OBJECT(KPTask_AudioCapture, KPTask)
public:
    static constexpr const char* inlaidViewTag = "audioCapture";

    KPTask_AudioCapture();
    ~KPTask_AudioCapture() override;

    bool startRecordImmediately() const { return m_startRecordImmediately; }
    void setStartRecordImmediately(bool value) { setField<&KPTask_AudioCapture::m_startRecordImmediately>(value); }
    bool stopOnPause() const { return m_stopOnPause; }
    void setStopOnPause(bool value) { setField<&KPTask_AudioCapture::m_stopOnPause>(value); }
    int32_t pauseDuration() const { return m_pauseDuration; }
    void setPauseDuration(int32_t value) { setField<&KPTask_AudioCapture::m_pauseDuration>(value); }

    // The run-time fields.
    const Orvex::String& url() const { return m_url; }
    const Orvex::RefPtr<KPAudioCaptureController>& audioCaptureController() const { return m_audioCaptureController; }
    bool guestMode() const { return m_guestMode; }

    void initializeNewTask(int64_t tasksType) override;
    bool isAvailable(int64_t tasksType) const override { return tasksType != 8; }
    Orvex::RefPtr<Orvex::Set> accessRequired() const override;
    KPTaskResult perform(const Orvex::RefPtr<KPActionContext>&, const Orvex::Value& parent) override;
    void cleanupAfterPerform() override;
    Orvex::RefPtr<KPVariableClass> primaryVariableType() const override;
    Orvex::String descriptionMarkup() const override;

    // KPTaskPromptDelegate
    bool canClose(KPTaskPrompt&) override { return true; }
    void toForm(KPTaskPrompt&) override;
    void fromForm(KPTaskPrompt&) override;
    void taskPromptCancelled(KPTaskPrompt&) override;

    // KPAudioCaptureControllerDelegate
    void recordingDurationChnaged(KPAudioCaptureController&, unsigned duration) override;
    void autoStoppedWithDuration(KPAudioCaptureController&, unsigned duration) override;
    void stateChanged(KPAudioCaptureController&, int64_t state, int64_t oldState) override;

private:
    void initAudioCapture();
    // The controller stops; a recording that is not empty becomes the output, an empty one sets 2.
    void done();
    void setUpOnMain(const Orvex::RefPtr<Orvex::ViewController>& host);

    bool m_startRecordImmediately { false };
    bool m_stopOnPause { false };
    int32_t m_pauseDuration { 2 };

    Orvex::String m_url;
    Orvex::RefPtr<KPAudioCaptureController> m_audioCaptureController;
    Orvex::RefPtr<KPTaskPrompt> m_taskPrompt;
    bool m_guestMode { false };
};
