/*
 * Records sound, plays it back and deletes it, as a small state machine of idle, recording and
 * playing. Button taps and timer ticks end up in setState(), which starts or halts the recorder,
 * player and timer, then refreshes the controls and tells the delegate. Recorded length is counted
 * in whole seconds from clock times, added to what earlier stretches of the same recording gave.
 * The controller works with its own view or with a single guest button placed elsewhere, so
 * controls may be null. initAudioCapture() has to come before recording for any sound to be
 * captured.
 */
#include "tasks/media/KPAudioCaptureController.h"

#include "audio/AudioRecorder.h"
#include "audio/SoundPlayer.h"
#include "engine/KPUtilityStoryboard.h"
#include "loop/RunLoop.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Clock.h"
#include "runtime/Format.h"
#include "runtime/Log.h"
#include "services/KPBundleImage.h"
#include "services/KPFeedbackSupport.h"
#include "tasks/media/KPAudioCaptureControllerDelegate.h"
#include "ui/AlertController.h"
#include "ui/Button.h"
#include "ui/Label.h"
#include "utilities/UIAlertControllerExtended.h"
#include <cmath>

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPAudioCaptureController)

namespace {

constexpr int64_t recordingStartedFeedback = 10;
constexpr int64_t recordingKeptFeedback = 4;

// Hours, minutes and seconds: 3725 gives 3725 / 3600 = 1, 62 % 60 = 2 and 3725 % 60 = 5, so
// "01:02:05".
String audioCaptureClockText(unsigned seconds)
{
    return format("%02u:%02u:%02u", { int64_t(seconds / 3600), int64_t(seconds / 60 % 60), int64_t(seconds % 60) });
}

unsigned wholeSecondsSince(Date start)
{
    double seconds = Clock::now().timeIntervalSince(start);
    // If the clock was set back the difference is negative and counts as 0, since converting a
    // negative double to unsigned is undefined.
    return seconds > 0 ? static_cast<unsigned>(std::floor(seconds)) : 0;
}

} // namespace

KPAudioCaptureController::KPAudioCaptureController() = default;

KPAudioCaptureController::~KPAudioCaptureController()
{
    // The timer's callback holds a bare pointer to this object, so it must not fire after
    // destruction.
    m_timer.invalidate();
    if (m_audioRecorder)
        m_audioRecorder->pause();
}

RefPtr<KPAudioCaptureController> KPAudioCaptureController::newInstance()
{
    return KPUtilityStoryboard::instantiate<KPAudioCaptureController>();
}

void KPAudioCaptureController::loadView()
{
    auto view = make<View>(Rect { { 0, 0 }, { 280, 120 } });
    m_lblDuration = make<Label>(Rect { { 0, 0 }, { 280, 44 } });
    m_lblDuration->setTextAlignment(TextAlignment::Center);
    m_lblDuration->setAccessibilityIdentifier("audioCaptureDuration");
    view->addSubview(m_lblDuration);
    auto button = [&](double left, const char* identifier, void (KPAudioCaptureController::*action)()) {
        auto made = make<Button>(Rect { { left, 60 }, { 80, 44 } });
        made->setAccessibilityIdentifier(identifier);
        made->addTarget([this, action](Control&) { (this->*action)(); }, ControlEvent::TouchUpInside);
        view->addSubview(made);
        return made;
    };
    m_btnRecord = button(100, "audioCaptureRecord", &KPAudioCaptureController::doRecord);
    m_btnPlay = button(10, "audioCapturePlay", &KPAudioCaptureController::doPlay);
    m_btnTrash = button(190, "audioCaptureTrash", &KPAudioCaptureController::doTrash);
    setView(view);
}

void KPAudioCaptureController::viewDidLoad()
{
    ViewController::viewDidLoad();
    setButtonImage(*m_btnTrash, "trash", "Delete");
    updateDuration();
    setState(KPAudioCaptureStateIdle);
}

RefPtr<Button> KPAudioCaptureController::guestButton()
{
    if (!m_guestButton) {
        m_guestButton = make<Button>(Rect { { 0, 0 }, { 44, 44 } });
        m_guestButton->setAccessibilityIdentifier("audioCaptureRecord");
        m_guestButton->addTarget([this](Control&) { doRecord(); }, ControlEvent::TouchUpInside);
        setButtonImage(*m_guestButton, "record-selected", "Record");
        // Taking the record button's place lets setState() and updateButtons() handle the guest
        // button too. Its presence also selects the "-selected" images instead of the "-big" ones.
        m_btnRecord = m_guestButton;
        setState(KPAudioCaptureStateIdle);
    }
    return m_guestButton;
}

void KPAudioCaptureController::setButtonImage(Button& button, const char* image, const char* title)
{
    button.setImage(KPBundleImage::named(image));
    button.setTitle(title);
}

void KPAudioCaptureController::setDelegate(RefPtr<Object> delegate)
{
    m_delegate = std::move(delegate);
}

// Gives null for an unset delegate and for an object that doesn't implement the interface, so
// callers check before each call.
KPAudioCaptureControllerDelegate* KPAudioCaptureController::captureDelegate() const
{
    return m_delegate ? dynamic_cast<KPAudioCaptureControllerDelegate*>(m_delegate.get()) : nullptr;
}

void KPAudioCaptureController::initAudioCapture(const String& path)
{
    AudioRecorder::Settings settings;
    settings.sampleRate = 44100;
    settings.channels = 1;
    settings.bitRate = 128000;
    m_audioRecorder = make<AudioRecorder>(path, settings);
    // Every recording is metered, whether or not it may stop on a pause: the level decides whether the
    // recording is empty.
    m_audioRecorder->setMeteringEnabled(true);
    String error;
    // A failed preparation is only logged; the recorder object is kept.
    if (!m_audioRecorder->prepareToRecord(&error))
        Log::write("error: %@", { error });
}

void KPAudioCaptureController::setState(int64_t state)
{
    // Entering the current state again does nothing, so two reports of the same ending, such as
    // playbackTick() and audioPlayerDidFinishPlaying(), notify the delegate once.
    if (state == m_state)
        return;
    int64_t oldState = m_state;
    // Stored before the work below, because updateButtons() and updateDuration() read it.
    m_state = state;
    bool inlaid = bool(m_guestButton);
    switch (state) {
    case KPAudioCaptureStateRecording: {
        // Once the recording has been played, recording again counts from zero. Without playback
        // in between it continues: after 12 seconds and a halt, the count goes on from 12.
        if (m_played) {
            m_startDuration = 0;
            setDuration(0);
            m_played = false;
        }
        if (m_btnRecord)
            setButtonImage(*m_btnRecord, inlaid ? "stop-selected" : "stop-big", "Stop");
        m_recordingStartTime = Clock::now();
        m_timer = RunLoop::main().scheduleTimer(std::chrono::duration<double>(tickInterval), true, [this] { recordingTick(); });
        KPFeedbackSupport::feedback(recordingStartedFeedback);
        if (m_audioRecorder) {
            String error;
            if (!m_audioRecorder->record(&error))
                Log::write("error: %@", { error });
        }
        break;
    }
    case KPAudioCaptureStateIdle: {
        // Forgotten at each halt, so the next stretch judges its opening silence afresh.
        m_soundTime.reset();
        if (m_btnRecord)
            setButtonImage(*m_btnRecord, inlaid ? "record-selected" : "record-big", "Record");
        if (m_btnPlay)
            setButtonImage(*m_btnPlay, "play", "Play");
        m_timer.invalidate();
        m_timer = Timer();
        // The length so far becomes the base to which recordingTick() adds the next stretch.
        m_startDuration = m_duration;
        // Paused, not stopped, so that a further stretch can join the same recording; playing is
        // what stops the recorder.
        if (m_audioRecorder)
            m_audioRecorder->pause();
        // Only a recording that has just ended and isn't empty gets this feedback; the end of
        // playback doesn't.
        if (oldState == KPAudioCaptureStateRecording && !isEmpty())
            KPFeedbackSupport::feedback(recordingKeptFeedback);
        break;
    }
    case KPAudioCaptureStatePlaying: {
        m_played = true;
        if (m_btnPlay)
            setButtonImage(*m_btnPlay, "pause", "Pause");
        if (m_audioRecorder) {
            // The recorder is stopped before its samples are read, and the sound takes its
            // channels and rate from the recorder's own settings so that it plays at the right
            // speed.
            m_audioRecorder->stop();
            auto sound = std::make_shared<SoundFile>();
            sound->channels = static_cast<uint16_t>(m_audioRecorder->settings().channels);
            sound->sampleRate = static_cast<uint32_t>(m_audioRecorder->settings().sampleRate);
            sound->samples = m_audioRecorder->samples();
            SoundPlayer::shared().play("recording", sound);
        }
        m_playStartTime = Clock::now();
        m_timer = RunLoop::main().scheduleTimer(std::chrono::duration<double>(tickInterval), true, [this] { playbackTick(); });
        break;
    }
    default:
        break;
    }
    updateButtons();
    updateDuration();
    // Told last, when the controls already show the new state.
    if (auto* delegate = captureDelegate())
        delegate->stateChanged(*this, state, oldState);
}

void KPAudioCaptureController::setDuration(unsigned duration)
{
    // Several ticks can fall within one second; only a changed count reaches the label, buttons
    // and delegate.
    if (duration == m_duration)
        return;
    m_duration = duration;
    updateDuration();
    updateButtons();
    if (auto* delegate = captureDelegate())
        delegate->recordingDurationChnaged(*this, duration);
}

// Record is off while playing and play is off while nothing is recorded. Since the buttons lead
// from recording to playing only by way of idle, the earlier timer is invalidated before another
// is scheduled.
void KPAudioCaptureController::updateButtons()
{
    if (m_btnRecord)
        m_btnRecord->setEnabled(m_state != KPAudioCaptureStatePlaying);
    if (m_btnPlay)
        m_btnPlay->setEnabled(m_state == KPAudioCaptureStatePlaying || (m_state == KPAudioCaptureStateIdle && m_duration));
    if (m_btnTrash)
        m_btnTrash->setEnabled(m_state == KPAudioCaptureStateIdle && m_duration);
}

void KPAudioCaptureController::updateDuration()
{
    if (!m_lblDuration)
        return;
    // While playing, the label shows the elapsed and the total time, as in "00:00:03 / 00:00:12".
    if (m_state == KPAudioCaptureStatePlaying)
        m_lblDuration->setText(audioCaptureClockText(wholeSecondsSince(m_playStartTime)) + " / " + audioCaptureClockText(m_duration));
    else
        m_lblDuration->setText(audioCaptureClockText(m_duration));
}

void KPAudioCaptureController::recordingTick()
{
    Date now = Clock::now();
    // With a base of 12 and 5.7 seconds into this stretch, the duration is 12 + 5 = 17.
    setDuration(m_startDuration + wholeSecondsSince(m_recordingStartTime));
    bool stops = m_duration >= maximumDuration;
    if (m_audioRecorder) {
        m_audioRecorder->updateMeters();
        if (m_audioRecorder->averagePowerForChannel(0) > loudPower) {
            m_soundTime = now;
            // Counts loud ticks, not separate sounds: one long sound adds one for each tick it
            // lasts.
            ++m_soundsCount;
        } else if (m_stopOnPause) {
            // A pause counts only after two loud ticks, so a single click doesn't arm it. With a
            // pause of 2 seconds and the last loud tick at 5.0, a quiet tick at 7.1 stops the
            // recording and one at 7.0 doesn't.
            bool pausedAfterSound = m_soundTime && m_soundsCount >= 2 && now.timeIntervalSince(*m_soundTime) > m_pauseDuration;
            // No loud tick in this stretch yet: it ends once the silence has outlasted
            // silenceBeforeSound, measured from the stretch's own start.
            bool silentFromStart = !m_soundTime && now.timeIntervalSince(m_recordingStartTime) > silenceBeforeSound;
            stops = stops || pausedAfterSound || silentFromStart;
        }
    }
    if (stops)
        autoStop();
}

void KPAudioCaptureController::autoStop()
{
    // The delegate may drop its reference in stateChanged(), so the controller holds itself until
    // the second call is done.
    RefPtr<KPAudioCaptureController> protectedThis(this);
    setState(KPAudioCaptureStateIdle);
    if (auto* delegate = captureDelegate())
        delegate->autoStoppedWithDuration(*this, m_duration);
}

void KPAudioCaptureController::playbackTick()
{
    updateDuration();
    // Playback ends by the clock: a 12-second recording goes idle at the first tick with 12 whole
    // seconds elapsed.
    if (m_duration <= wholeSecondsSince(m_playStartTime)) {
        setState(KPAudioCaptureStateIdle);
        updateDuration();
    }
}

void KPAudioCaptureController::audioPlayerDidFinishPlaying()
{
    setState(KPAudioCaptureStateIdle);
}

void KPAudioCaptureController::stop()
{
    if (m_audioRecorder)
        m_audioRecorder->stop();
}

void KPAudioCaptureController::trash()
{
    // The base is cleared along with the duration; otherwise the next recording would count on
    // from the deleted one's length.
    m_startDuration = 0;
    setDuration(0);
    m_soundsCount = 0;
    if (m_audioRecorder)
        m_audioRecorder->deleteRecording();
}

void KPAudioCaptureController::doRecord()
{
    setState(m_state == KPAudioCaptureStateRecording ? KPAudioCaptureStateIdle : KPAudioCaptureStateRecording);
}

void KPAudioCaptureController::doPlay()
{
    // Only idle leads to playing; from any other state a tap returns to idle. The next play starts
    // from the beginning, as entering that state starts the sound and its clock anew.
    setState(m_state == KPAudioCaptureStateIdle ? KPAudioCaptureStatePlaying : KPAudioCaptureStateIdle);
}

void KPAudioCaptureController::doTrash()
{
    // The question is answered later, so the callback's copy of this reference keeps the
    // controller alive until then.
    RefPtr<KPAudioCaptureController> protectedThis(this);
    UIAlertControllerExtended::showQuestionWithTitle(title(), "Do you want to delete recording?",
        [protectedThis](AlertController&, int32_t option) {
            if (option == UIAlertControllerExtended::OptionYes)
                protectedThis->trash();
        },
        UIAlertControllerExtended::OptionYes | UIAlertControllerExtended::OptionNo);
}
