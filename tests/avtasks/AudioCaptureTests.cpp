/*
 * Drives the audio recorder screen and the capture task with a scripted microphone, a silent sound
 * output and a virtual clock, so that seconds of recording pass without waiting. Each step()
 * delivers a quarter second of samples, advances the clock by the same time and drains the main
 * run loop. The fixture installs its input and output in process-wide places and takes them out
 * again at the end. The tests go from the bare screen to the task's card and then to a button
 * inside another screen.
 */
#include "audio/AudioInput.h"
#include "audio/AudioRecorder.h"
#include "audio/SoundPlayer.h"
#include "crypto/UUID.h"
#include "engine/KPInlaidViewHost.h"
#include "engine/KPRuntimeActionContext.h"
#include "avtasks/MediaTaskTestSupport.h"
#include "avtasks/VideoClipFixtures.h"
#include "engine/KPTaskPrompt.h"
#include "loop/RunLoop.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Clock.h"
#include "runtime/Data.h"
#include "runtime/Set.h"
#include "runtime/WeakPtr.h"
#include "support/VirtualClock.h"
#include "tasks/media/KPAudioCaptureController.h"
#include "tasks/media/KPTask_AudioCapture.h"
#include "text/AttributedString.h"
#include "ui/Button.h"
#include "ui/Label.h"
#include "utilities/KPDataValueHolder.h"
#include <atomic>
#include <cmath>
#include <mutex>

using namespace Orvex;
using namespace OrvexTest;
using namespace MediaTaskTest;
namespace fs = std::filesystem;

// Hears what the recorder screen tells its owner.
class AudioCaptureWatcher final : public Object, public KPAudioCaptureControllerDelegate {
    ORVEX_OBJECT(AudioCaptureWatcher, Object)
public:
    void recordingDurationChnaged(KPAudioCaptureController&, unsigned duration) override { durations.push_back(duration); }
    void autoStoppedWithDuration(KPAudioCaptureController&, unsigned duration) override { autoStops.push_back(duration); }
    void stateChanged(KPAudioCaptureController&, int64_t state, int64_t oldState) override { changes.emplace_back(oldState, state); }

    std::vector<unsigned> durations;
    // One entry for each stop the screen made by itself, in whole seconds; stepUntilStopped
    // watches the count.
    std::vector<unsigned> autoStops;
    std::vector<std::pair<int64_t, int64_t>> changes;
};

ORVEX_DEFINE_CLASS(AudioCaptureWatcher)

namespace {

// A microphone the test speaks into: a quarter second of tone or of silence at a time.
class ScriptedAudioInput final : public AudioInput {
public:
    bool start(int sampleRate, int channels, Deliver deliver, String*) override
    {
        std::lock_guard guard(m_lock);
        m_rate = sampleRate;
        m_channels = channels;
        m_deliver = std::move(deliver);
        ++starts;
        return true;
    }
    void stop() override
    {
        std::lock_guard guard(m_lock);
        m_deliver = nullptr;
    }
    bool isRunning()
    {
        std::lock_guard guard(m_lock);
        return bool(m_deliver);
    }
    void speak(double seconds, bool loud)
    {
        std::lock_guard guard(m_lock);
        // Sound spoken while the microphone is stopped is dropped, so a test can go on stepping
        // during a playback.
        if (!m_deliver)
            return;
        // At 44100 Hz a quarter second makes 11025 frames; with several channels the samples of
        // one frame lie side by side.
        size_t frames = static_cast<size_t>(seconds * m_rate);
        std::vector<int16_t> samples(frames * static_cast<size_t>(m_channels), 0);
        for (size_t frame = 0; frame < frames; ++frame, ++m_phase) {
            // A 440 Hz tone at half scale, about -9 dB; silence is a faint hiss far below the threshold.
            double value = loud ? 16000 * std::sin(2 * M_PI * 440 * double(m_phase) / m_rate) : ((m_phase % 7) - 3) * 4;
            for (int channel = 0; channel < m_channels; ++channel)
                samples[frame * static_cast<size_t>(m_channels) + static_cast<size_t>(channel)] = static_cast<int16_t>(value);
        }
        m_deliver(samples);
    }

    int starts { 0 };

private:
    // Held while m_deliver runs: a stop() on another thread waits for a delivery under way, and
    // the deliver function must not call start(), stop() or isRunning(), since the mutex is not
    // recursive.
    std::mutex m_lock;
    Deliver m_deliver;
    int m_rate { 44100 };
    int m_channels { 1 };
    // Counts frames across calls and is not reset by start(), so the pieces of the tone join
    // without a jump in the wave.
    uint64_t m_phase { 0 };
};

class SilentSoundOutput final : public SoundOutput {
public:
    void play(const String&, const SoundFile& sound) override { played.push_back(sound.duration()); }
    std::vector<double> played;
};

class AudioCaptureTest : public FlowTest {
public:
    AudioCaptureTest()
    {
        // The members are made before this body runs, so the factory can copy the reference; each
        // recorder then gets the one input the test speaks into.
        AudioInput::installFactory([input = input] { return RefPtr<AudioInput>(input); });
        SoundPlayer::shared().setOutput(output);
    }
    ~AudioCaptureTest() override
    {
        AudioInput::installFactory(nullptr);
        // Waits for the player before taking the output away, so no sound still under way is left
        // without it.
        SoundPlayer::shared().waitUntilIdle();
        SoundPlayer::shared().setOutput(nullptr);
    }

    RefPtr<KPAudioCaptureController> recorderScreen(bool stopOnPause)
    {
        auto controller = KPAudioCaptureController::newInstance();
        controller->view();
        controller->setDelegate(watcher);
        controller->setStopOnPause(stopOnPause);
        // Two seconds of silence make a pause; the stop times expected below build on this.
        controller->setPauseDuration(2);
        controller->initAudioCapture(String((m_root.path() / "recording.m4a").string()));
        return controller;
    }
    // A quarter second of sound or silence, then the screen's tick.
    void step(bool loud)
    {
        // The samples come before the clock moves, so the tick that then falls due already has the
        // sound of its own quarter second.
        input->speak(KPAudioCaptureController::tickInterval, loud);
        Clock::advance(std::chrono::duration<double>(KPAudioCaptureController::tickInterval));
        while (RunLoop::main().runOnce()) { }
    }
    // Steps until the screen stops by itself or the limit; answers the seconds passed.
    double stepUntilStopped(const std::function<bool(double elapsed)>& loud, double limit = 40)
    {
        double elapsed = 0;
        // The watcher serves the whole test, so the stops of earlier screens are counted first and
        // only a new one ends the loop.
        size_t stops = watcher->autoStops.size();
        // The default limit lies above the 30 seconds at which the screen stops, so a missing stop
        // shows as 40 rather than as an endless loop.
        while (watcher->autoStops.size() == stops && elapsed < limit) {
            step(loud(elapsed));
            elapsed += KPAudioCaptureController::tickInterval;
        }
        return elapsed;
    }

    VirtualClock clock { utc(2026, 3, 1, 9, 0, 0) };
    RefPtr<ScriptedAudioInput> input { make<ScriptedAudioInput>() };
    RefPtr<SilentSoundOutput> output { make<SilentSoundOutput>() };
    RefPtr<AudioCaptureWatcher> watcher { make<AudioCaptureWatcher>() };
};

} // namespace

// When a recording stops by itself, by the rules of a pause and of the length limit.
TEST_F(AudioCaptureTest, RecordingStopsByItself)
{
    // stopsAt is the time stepUntilStopped measures, duration the whole seconds the screen
    // reports: 5.25 becomes 5.
    struct Case {
        const char* name;
        bool stopOnPause;
        std::function<bool(double)> loud;
        double stopsAt;
        unsigned duration;
        bool empty;
    };
    // In the second case the steps at 0, 0.25, 0.5 and 0.75 are loud, so silence begins at 1; two
    // seconds of pause and one more tick give 3.25. In the third only the step at 0 is loud: the
    // recording still counts as empty and no pause is timed, yet it no longer stops at 5.25 as in
    // the first case but runs to 30.
    const Case cases[] = {
        { "silence from the start", true, [](double) { return false; }, 5.25, 5, true },
        { "a pause after sound", true, [](double elapsed) { return elapsed < 1; }, 3.25, 3, false },
        { "one loud sample arms no pause", true, [](double elapsed) { return elapsed < 0.25; }, 30, 30, true },
        { "no stop on pause: the limit", false, [](double) { return false; }, 30, 30, true },
        { "sound to the limit", false, [](double) { return true; }, 30, 30, false },
    };
    for (const auto& test : cases) {
        auto controller = recorderScreen(test.stopOnPause);
        controller->setState(KPAudioCaptureStateRecording);
        EXPECT_EQ(input->isRunning(), true) << test.name;
        double elapsed = stepUntilStopped(test.loud);
        EXPECT_DOUBLE_EQ(elapsed, test.stopsAt) << test.name;
        EXPECT_EQ(controller->state(), KPAudioCaptureStateIdle) << test.name;
        ASSERT_FALSE(watcher->autoStops.empty()) << test.name;
        EXPECT_EQ(watcher->autoStops.back(), test.duration) << test.name;
        EXPECT_EQ(controller->isEmpty(), test.empty) << test.name;
        EXPECT_FALSE(input->isRunning()) << test.name;
        controller->trash();
    }
}

// Recording after a pause counts on in the same recording; after a playback a new one starts at zero.
TEST_F(AudioCaptureTest, PauseContinuesAndPlaybackStartsAfresh)
{
    auto controller = recorderScreen(false);
    controller->doRecord();
    // 28 quarters are 7 seconds. doRecord is a toggle: the next call pauses, the one after goes
    // on, and 4 more quarters make 8 seconds.
    for (int i = 0; i < 28; ++i)
        step(true);
    EXPECT_EQ(controller->lblDuration()->text(), "00:00:07");
    EXPECT_FALSE(controller->btnPlay()->isEnabled());
    controller->doRecord();
    EXPECT_EQ(controller->state(), KPAudioCaptureStateIdle);
    EXPECT_TRUE(controller->btnPlay()->isEnabled());
    EXPECT_TRUE(controller->btnTrash()->isEnabled());
    controller->doRecord();
    for (int i = 0; i < 4; ++i)
        step(true);
    EXPECT_EQ(controller->duration(), 8u);
    EXPECT_DOUBLE_EQ(controller->recorder()->currentTime(), 8);
    controller->doRecord();

    controller->doPlay();
    EXPECT_EQ(controller->state(), KPAudioCaptureStatePlaying);
    EXPECT_FALSE(controller->btnTrash()->isEnabled());
    // 12 quarters reach second 3 of 8; the 21 below bring the playback to 8.25, one tick past the
    // end, when the screen must be idle.
    for (int i = 0; i < 12; ++i)
        step(false);
    EXPECT_EQ(controller->lblDuration()->text(), "00:00:03 / 00:00:08");
    for (int i = 0; i < 21; ++i)
        step(false);
    EXPECT_EQ(controller->state(), KPAudioCaptureStateIdle);
    EXPECT_EQ(controller->lblDuration()->text(), "00:00:08");
    SoundPlayer::shared().waitUntilIdle();
    ASSERT_EQ(output->played.size(), 1u);
    EXPECT_DOUBLE_EQ(output->played[0], 8);

    // The file closed for the playback holds the recording as AAC, 44.1 kHz, mono.
    auto probe = VideoTest::probe(m_root.path() / "recording.m4a");
    const auto* audio = probe.stream("audio");
    ASSERT_TRUE(audio);
    EXPECT_EQ(audio->at("codec_name"), "aac");
    EXPECT_EQ(audio->at("sample_rate"), "44100");
    EXPECT_EQ(audio->at("channels"), "1");
    // AAC holds sound in blocks, commonly of 1024 samples (about 23 ms at 44.1 kHz), so the length
    // is not exact.
    EXPECT_NEAR(probe.duration, 8, 0.1);

    controller->doRecord();
    EXPECT_EQ(controller->lblDuration()->text(), "00:00:00");
    step(true);
    EXPECT_EQ(controller->recorder()->currentTime(), 0.25);
}

namespace {

// Answers the task's card: waits until it records, speaks for the seconds given, then taps OK.
void speakIntoCard(ScriptedPresenter& presenter, KPTask_AudioCapture& task, AudioCaptureTest& test, int quarters, std::vector<bool>* okEnabled)
{
    // This only registers the answer, which runs later, inside runMediaTask; task, test and
    // okEnabled are held by reference or pointer and must live until the run has ended.
    presenter.answerScreen([&task, &test, quarters, okEnabled](ViewController& screen) {
        auto& prompt = static_cast<KPTaskPrompt&>(screen);
        // Sound spoken before the microphone starts would be dropped, and the recording would come
        // out short.
        runLoopUntil(RunLoop::main(), [&] {
            return task.audioCaptureController() && task.audioCaptureController()->state() == KPAudioCaptureStateRecording;
        });
        for (int i = 0; i < quarters; ++i) {
            // Looks at OK at the start of each second, before that second is spoken: for 12
            // quarters at i = 0, 4 and 8. Only the first look, with nothing recorded yet, should
            // find it off.
            if (okEnabled && i % 4 == 0)
                okEnabled->push_back(prompt.btnOK()->isEnabled());
            test.step(true);
        }
        prompt.doOK();
    });
}

} // namespace

// A recording made on the card without "Stop on Pause" is kept, in a file of the run's own that goes
// with the run.
TEST_F(AudioCaptureTest, TheTaskHandsOnTheRecording)
{
    std::vector<String> files;
    for (int run = 0; run < 2; ++run) {
        auto task = KPTask::newTask<KPTask_AudioCapture>(1);
        task->setStartRecordImmediately(true);
        task->setMandatory(true);
        std::vector<bool> okEnabled;
        speakIntoCard(scripted(), *task, *this, 12, &okEnabled);
        auto outcome = runMediaTask(task, {}, nullptr, true);
        EXPECT_EQ(outcome.result, 0);
        EXPECT_EQ(okEnabled, (std::vector<bool> { false, true, true }));
        auto* holder = outcome.value.as<KPDataValueHolder>();
        ASSERT_TRUE(holder);
        EXPECT_EQ(holder->name(), "recording");
        RefPtr<Data> bytes = holder->value().asRef<Data>();
        ASSERT_TRUE(bytes);
        // The run's own file is gone by now, so the bytes handed on are written to a copy that can
        // be probed.
        fs::path copy = m_root.path() / ("copy-" + std::to_string(run) + ".m4a");
        ASSERT_TRUE(FileSystem::writeAtomically(String(copy.string()), bytes->asStringView()));
        auto probe = VideoTest::probe(copy);
        ASSERT_TRUE(probe.stream("audio"));
        EXPECT_EQ(probe.stream("audio")->at("codec_name"), "aac");
        EXPECT_NEAR(probe.duration, 3, 0.1);
        EXPECT_TRUE(task->url().endsWith("/recording.m4a"));
        EXPECT_FALSE(fs::exists(task->url().utf8()));
        files.push_back(task->url());
    }
    EXPECT_NE(files[0], files[1]);
}

// The recording is on disk once it was played back; Cancel removes it at once, before the task's own
// clean-up after the run.
TEST_F(AudioCaptureTest, CancelDeletesTheRecording)
{
    auto task = KPTask::newTask<KPTask_AudioCapture>(1);
    task->setStartRecordImmediately(true);
    bool writtenBeforeCancel = false;
    bool goneAfterCancel = false;
    scripted().answerScreen([&](ViewController& screen) {
        runLoopUntil(RunLoop::main(), [&] { return task->audioCaptureController() && task->audioCaptureController()->duration() == 0; });
        auto controller = task->audioCaptureController();
        // 8 quarters are two seconds of sound; doRecord then pauses, and doPlay has the file
        // written.
        for (int i = 0; i < 8; ++i)
            step(true);
        controller->doRecord();
        controller->doPlay();
        std::string file = task->url().utf8();
        writtenBeforeCancel = !file.empty() && fs::exists(file);
        static_cast<KPTaskPrompt&>(screen).doCancel();
        // Read inside the answer, while the run is still going on: after runMediaTask the task's
        // own clean-up could hide a file that Cancel had left.
        goneAfterCancel = !fs::exists(file);
    });
    auto outcome = runMediaTask(task, {}, nullptr, true);
    EXPECT_EQ(outcome.result, 2);
    EXPECT_FALSE(outcome.value);
    EXPECT_TRUE(writtenBeforeCancel);
    EXPECT_TRUE(goneAfterCancel);
}

TEST_F(AudioCaptureTest, TableAndDescription)
{
    auto task = KPTask::newTask<KPTask_AudioCapture>(1);
    EXPECT_EQ(task->pauseDuration(), 2);
    EXPECT_FALSE(task->isAvailable(8));
    EXPECT_TRUE(task->isAvailable(1024));
    EXPECT_TRUE(task->isAvailable(2048));
    EXPECT_TRUE(task->accessRequired()->contains(Value(8)));
    task->setLocalOutVariable("clip");
    EXPECT_EQ(task->attributedDescription()->string(), "Capture audio and assign it to clip");
    task->setStartRecordImmediately(true);
    // The sentence on starting at once appears only when the setting is on, and the text follows
    // settings changed after an earlier call.
    EXPECT_EQ(task->attributedDescription()->string(), "Capture audio and assign it to clip. Recording will start immediately");
}

// A screen with room for one small view, as the chat screen has.
class AudioChatHost final : public ViewController, public KPInlaidViewHost {
    ORVEX_OBJECT(AudioChatHost, ViewController)
public:
    Size inlaidViewSize() const override { return { 44, 44 }; }
    bool acceptsInlaidView(const View&) const override { return true; }
    RefPtr<View> inlaidView() const override { return m_view; }
    void setInlaidView(RefPtr<View> view) override { m_view = std::move(view); }
    // A null view takes the present one away. The tag is noted both times, the tooltip only for a
    // view put in, so one recording leaves two tags and one tooltip.
    bool setInlaidView(RefPtr<View> view, const String& tag, const String& tooltip, const Value&) override
    {
        tags.push_back(tag);
        if (view)
            tooltips.push_back(tooltip);
        m_view = std::move(view);
        return true;
    }
    std::vector<String> tags;
    std::vector<String> tooltips;

private:
    RefPtr<View> m_view;
};

ORVEX_DEFINE_CLASS(AudioChatHost, b.conforms(KPInlaidViewHost::protocolName))

// Inside a screen that hosts inlaid views the task records at once behind a single button, stops on a
// pause whatever its own setting says, and takes its button away when done.
TEST_F(AudioCaptureTest, InlaidRecordingStopsOnAPause)
{
    // The tooltip names the dictation language in its own language.
    m_environment.set("LANGUAGE", "en");
    struct Case {
        const char* name;
        bool tapsButton;
        int64_t result;
    };
    for (const Case& test : { Case { "a pause after speech", false, 0 }, Case { "a tap before any sound", true, 2 } }) {
        auto parent = make<ViewController>();
        auto host = make<AudioChatHost>();
        parent->addChildViewController(host);
        auto task = KPTask::newTask<KPTask_AudioCapture>(1);
        task->setLocalOutVariable("result");
        std::atomic<int64_t> result { -1 };
        Value output;
        task->performSingleTask(Value(parent), Dictionary::create({ { "$uid", Value(UUID::createString()) } }),
            [&](KPTaskResult ended, const RefPtr<KPRuntimeActionContext>& context) {
                // The output is stored before the result, as the wait below takes a changed result
                // as the sign that the output is there too.
                output = context->valueForVariable("result");
                result = resultCode(ended);
            });
        ASSERT_TRUE(runLoopUntil(RunLoop::main(), [&] {
            return host->inlaidView() && task->audioCaptureController() && task->audioCaptureController()->state() == KPAudioCaptureStateRecording;
        })) << test.name;
        EXPECT_TRUE(task->guestMode()) << test.name;
        // Weak, so that the check at the end can tell whether the screen was let go; a strong
        // reference here would keep it alive.
        WeakPtr<KPAudioCaptureController> recorder(task->audioCaptureController().get());
        EXPECT_EQ(host->tooltips, (std::vector<String> { "Listening (English)..." })) << test.name;
        if (test.tapsButton) {
            // One silent quarter, then the tap: with no sound recorded the run ends with 2, as a
            // cancelled one does, and without a value.
            step(false);
            static_cast<Button&>(*host->inlaidView()).sendActionsForControlEvents(ControlEvent::TouchUpInside);
        } else {
            double elapsed = 0;
            // The strong reference lives only for the loop, so it does not hold the recorder when
            // its release is checked. Four loud steps, two seconds of silence and one tick make
            // 3.25, as for the screen on its own.
            for (auto controller = task->audioCaptureController(); controller->state() == KPAudioCaptureStateRecording && elapsed < 40;
                 elapsed += KPAudioCaptureController::tickInterval)
                step(elapsed < 1);
            EXPECT_DOUBLE_EQ(elapsed, 3.25) << test.name;
        }
        ASSERT_TRUE(runLoopUntil(RunLoop::main(), [&] { return result.load() != -1 && !host->inlaidView(); })) << test.name;
        EXPECT_EQ(result.load(), test.result) << test.name;
        EXPECT_EQ(bool(output.as<KPDataValueHolder>()), test.result == 0) << test.name;
        EXPECT_EQ(host->tags, (std::vector<String> { "audioCapture", "audioCapture" })) << test.name;
        // The recorder screen, which has the task as its delegate, goes with the run.
        EXPECT_FALSE(task->audioCaptureController()) << test.name;
        EXPECT_FALSE(recorder.strongRef()) << test.name;
    }
}
