#pragma once

#include "loop/Timer.h"
#include "runtime/Date.h"
#include "ui/ViewController.h"
#include <optional>

namespace Orvex {
class AudioRecorder;
class Button;
class Label;
} // namespace Orvex

class KPAudioCaptureControllerDelegate;

enum KPAudioCaptureState : int64_t {
    KPAudioCaptureStateIdle = 1,
    KPAudioCaptureStateRecording = 2,
    KPAudioCaptureStatePlaying = 3,
};

// The recorder screen: record/stop, play/pause and delete buttons over a duration label. A recording
// may be paused and continued into the same file; one made after a playback starts afresh. Every
// recording stops by itself at 30 seconds; with `stopOnPause` also after a pause in the sound (the
// level metered every quarter second, loud above -28 dB): `pauseDuration` seconds after the last loud
// sample once two or more were heard, or 5 seconds after the start when none was. A recording with
// fewer than two loud samples counts as empty. Times are the process clock's. Main thread only.
class KPAudioCaptureController final : public Orvex::ViewController {
    ORVEX_OBJECT(KPAudioCaptureController, Orvex::ViewController)
public:
    static constexpr const char* screenIdentifier = "audioCaptureController";
    static constexpr unsigned maximumDuration = 30;
    static constexpr float loudPower = -28.0f;
    static constexpr double silenceBeforeSound = 5.0;
    static constexpr double tickInterval = 0.25;

    KPAudioCaptureController();
    ~KPAudioCaptureController() override;
    // The "audioCaptureController" screen of the "Utility" storyboard.
    static Orvex::RefPtr<KPAudioCaptureController> newInstance();

    // The single record button of the inlaid mode; making it puts the screen in the Idle state.
    Orvex::RefPtr<Orvex::Button> guestButton();
    // A new recorder on the file (metering on).
    void initAudioCapture(const Orvex::String& path);

    int64_t state() const { return m_state; }
    void setState(int64_t);
    unsigned duration() const { return m_duration; }
    void setDuration(unsigned);
    bool stopOnPause() const { return m_stopOnPause; }
    void setStopOnPause(bool value) { m_stopOnPause = value; }
    int pauseDuration() const { return m_pauseDuration; }
    void setPauseDuration(int value) { m_pauseDuration = value; }
    // The delegate object (adopting KPAudioCaptureControllerDelegate), held strongly.
    Orvex::RefPtr<Orvex::Object> delegateObject() const { return m_delegate; }
    void setDelegate(Orvex::RefPtr<Orvex::Object>);

    // Stops the recorder, which writes and closes the file.
    void stop();
    // Deletes the recording.
    void trash();
    // Fewer than two loud samples since the last trash.
    bool isEmpty() const { return m_soundsCount < 2; }
    const Orvex::RefPtr<Orvex::AudioRecorder>& recorder() const { return m_audioRecorder; }

    void doRecord();
    void doPlay();
    // Asks "Do you want to delete recording?" and trashes on "Yes".
    void doTrash();
    void audioPlayerDidFinishPlaying();

    Orvex::RefPtr<Orvex::Button> btnRecord() const { return m_btnRecord; }
    Orvex::RefPtr<Orvex::Button> btnPlay() const { return m_btnPlay; }
    Orvex::RefPtr<Orvex::Button> btnTrash() const { return m_btnTrash; }
    Orvex::RefPtr<Orvex::Label> lblDuration() const { return m_lblDuration; }

    void viewDidLoad() override;

protected:
    void loadView() override;

private:
    KPAudioCaptureControllerDelegate* captureDelegate() const;
    void recordingTick();
    void playbackTick();
    void updateDuration();
    void updateButtons();
    void autoStop();
    void setButtonImage(Orvex::Button&, const char* image, const char* title);

    Orvex::RefPtr<Orvex::Button> m_btnRecord;
    Orvex::RefPtr<Orvex::Button> m_btnPlay;
    Orvex::RefPtr<Orvex::Button> m_btnTrash;
    Orvex::RefPtr<Orvex::Label> m_lblDuration;
    Orvex::RefPtr<Orvex::Object> m_delegate;
    int64_t m_state { 0 };
    unsigned m_duration { 0 };
    bool m_stopOnPause { false };
    int m_pauseDuration { 2 };
    Orvex::Timer m_timer;
    Orvex::Date m_recordingStartTime;
    Orvex::Date m_playStartTime;
    unsigned m_startDuration { 0 };
    Orvex::RefPtr<Orvex::AudioRecorder> m_audioRecorder;
    bool m_played { false };
    std::optional<Orvex::Date> m_soundTime;
    int m_soundsCount { 0 };
    Orvex::RefPtr<Orvex::Button> m_guestButton;
};
