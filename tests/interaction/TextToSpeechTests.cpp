/*
 * Checks a speech synthesizer, and the task and panel that use it, against an audio output kept in
 * memory. The fixture installs a factory whose streams all share one sound state; each stream adds
 * what it is handed to a sample count there, and the tests read that count to tell how much was
 * spoken. Holding the sound blocks the speech inside a write while the test goes on, which freezes
 * it at a known word. The tests turn the main run loop until the expected events, highlight or
 * samples appear, then answer the card or let it close itself.
 */
#include "InteractionTestSupport.h"
#include "audio/AudioOutputStream.h"
#include "audio/SpeechSynthesizer.h"
#include "notify/NotificationCenter.h"
#include "tasks/interaction/KPTask_TextToSpeech.h"
#include "tasks/interaction/KPTextToSpeechViewController.h"
#include "text/AttributedString.h"
#include "ui/Appearance.h"
#include "ui/SystemColors.h"
#include "ui/TextView.h"
#include <atomic>
#include <condition_variable>
#include <mutex>

using namespace Orvex;
using namespace OrvexTest;

namespace {

// Where the spoken sound goes in place of the sound server: counted, and held back while the test holds it.
struct SpeechSound {
    // Atomic because the tests read it without taking the mutex while a write may be adding to it.
    std::atomic<size_t> samples { 0 };
    // Whether the speech is stopped inside a write, waiting for the hold to end.
    std::atomic<bool> writerHeld { false };
    // Guards the hold flag. Since the flag changes under the same mutex the condition variable
    // waits with, a release cannot slip in between a writer's check and its sleep.
    std::mutex mutex;
    std::condition_variable released;
    bool held { false };

    // Setting the hold makes the next write wait; clearing it also wakes a write that is already
    // waiting. The lock is dropped before the notification, so the woken writer need not wait for
    // it.
    void hold(bool value)
    {
        {
            std::lock_guard lock(mutex);
            held = value;
        }
        released.notify_all();
    }
};

class SpeechBuffer final : public AudioOutputStream {
public:
    explicit SpeechBuffer(SpeechSound& sound)
        : m_sound(sound)
    {
    }
    bool open(int sampleRate, int channels, String*) override { return sampleRate > 0 && channels == 1; }
    // Samples are counted after the wait, so a held write adds nothing until it is released, and
    // then adds its whole piece even if the speech was paused meanwhile. The tests that compare
    // sample totals depend on this.
    bool write(std::span<const int16_t> samples, String*) override
    {
        std::unique_lock lock(m_sound.mutex);
        // Set under the mutex just before waiting, so true means that this write has arrived and
        // found the hold on.
        m_sound.writerHeld = m_sound.held;
        m_sound.released.wait(lock, [&] { return !m_sound.held; });
        m_sound.writerHeld = false;
        m_sound.samples += samples.size();
        return true;
    }
    // There is no device to play anything out, so the end of the speech does not wait for real
    // time to pass.
    void drain() override { }
    void flush() override { }

private:
    // Held by reference, so the sound state has to outlive every stream made from it.
    SpeechSound& m_sound;
};

class SpeechEvents final : public SpeechSynthesizerDelegate {
public:
    std::vector<std::string> events;
    std::vector<TextRange> ranges;
    void speechDidStart() override { events.push_back("started"); }
    void speechDidCancel() override { events.push_back("cancelled"); }
    void speechWillSpeakRange(TextRange range) override { ranges.push_back(range); }
    void speechDidFinish() override { events.push_back("finished"); }

    // Looks at the last event alone, so a recorder can be reused: after "cancelled" it is false
    // again until a later utterance finishes.
    bool finished() const { return !events.empty() && events.back() == "finished"; }
};

class TextToSpeech : public FlowTest {
public:
    TextToSpeech()
    {
        // The factory is shared by the whole process and captures this fixture, so the destructor
        // must take it out again before the sound state goes away.
        AudioOutputStream::installFactory([this] { return RefPtr<AudioOutputStream>(make<SpeechBuffer>(sound)); });
    }
    ~TextToSpeech() override { AudioOutputStream::installFactory(nullptr); }

    SpeechSound sound;
    std::atomic<size_t>& spoken { sound.samples };
};

} // namespace

// The ranges count UTF-16 units: "Hello" is 0 to 4, "wide" 6 to 9, the emoji 11 and 12, and a
// space 13, so "world" starts at 14 with length 5. The first, second and last ranges are checked
// by position, which leaves open whether the emoji is told as a word of its own.
TEST_F(TextToSpeech, WordsAreToldInOrderAsTheirSoundIsWrittenThenTheEnd)
{
    const String text = "Hello wide \xF0\x9F\x99\x82 world";
    auto synthesizer = make<SpeechSynthesizer>();
    SpeechEvents events;
    synthesizer->setDelegate(&events);
    synthesizer->speak(text, String());
    EXPECT_TRUE(synthesizer->isSpeaking());
    ASSERT_TRUE(runLoopUntil(RunLoop::main(), [&] { return events.finished(); }));
    EXPECT_EQ(events.events, (std::vector<std::string> { "started", "finished" }));
    EXPECT_FALSE(synthesizer->isSpeaking());
    EXPECT_GT(spoken.load(), size_t(1000));
    // "world" sits after a character of two UTF-16 units.
    ASSERT_GE(events.ranges.size(), size_t(3));
    EXPECT_EQ(events.ranges.front(), (TextRange { 0, 5 }));
    EXPECT_EQ(events.ranges[1], (TextRange { 6, 4 }));
    EXPECT_EQ(events.ranges.back(), (TextRange { 14, 5 }));
}

TEST_F(TextToSpeech, StoppingCancelsAndNoLaterEventArrives)
{
    auto synthesizer = make<SpeechSynthesizer>();
    SpeechEvents events;
    synthesizer->setDelegate(&events);
    synthesizer->speak("one two three four five six seven eight nine ten", String());
    // Pausing first makes the stop act on a paused utterance. No run loop turns between the stop
    // and the checks, so the cancellation must have been told by the time the stop returns.
    synthesizer->pauseImmediately();
    EXPECT_TRUE(synthesizer->isPaused());
    synthesizer->stopImmediately();
    EXPECT_FALSE(synthesizer->isSpeaking());
    ASSERT_FALSE(events.events.empty());
    EXPECT_EQ(events.events.back(), "cancelled");
    // Marks where the first utterance's events end, so the comparison below sees only what came
    // later; a late event of the stopped speech would show up there as an extra entry.
    size_t seen = events.events.size();
    // A second utterance runs to its end; the stopped one tells nothing more.
    synthesizer->speak("again", String());
    ASSERT_TRUE(runLoopUntil(RunLoop::main(), [&] { return events.finished(); }));
    EXPECT_EQ(std::vector<std::string>(events.events.begin() + seen, events.events.end()), (std::vector<std::string> { "started", "finished" }));
}

TEST_F(TextToSpeech, CardSpeaksAtOnceAndClosesItselfAtTheEnd)
{
    scripted();
    auto task = KPTask::newTask<KPTask_TextToSpeech>(1);
    EXPECT_TRUE(task->speakImmediately());
    EXPECT_TRUE(task->endTaskWhenSpeechFinished());
    EXPECT_FALSE(task->detectLanguage());
    auto run = startWithVariables(FlowTest::makeAction({ task }), { { "$current", Value("Good morning") } });
    ASSERT_TRUE(readyCard(scripted()));
    // No one answers the card here, so the run can end in time only if the end of the speech
    // closes it.
    ASSERT_TRUE(run->finish());
    EXPECT_EQ(int64_t(run->result().outcome.result), 0);
    EXPECT_GT(spoken.load(), size_t(0));
}

TEST_F(TextToSpeech, WithoutSpeakingAtOnceNothingIsSaidAndTheCardWaitsForOK)
{
    scripted();
    auto task = KPTask::newTask<KPTask_TextToSpeech>(1);
    task->setSpeakImmediately(false);
    task->setDefaultValue(Value("Quiet please"));
    auto run = startWithVariables(FlowTest::makeAction({ task }), {});
    RefPtr<KPTaskPrompt> card = readyCard(scripted());
    ASSERT_TRUE(card);
    auto panel = task->panel();
    ASSERT_TRUE(panel);
    EXPECT_FALSE(panel->speaking());
    EXPECT_EQ(spoken.load(), size_t(0));
    // Passing false turns the answer into a refusal, and the run ends with 2. The sample count is
    // checked again afterwards because closing the card must not start the speech either.
    answerCard(*card, {}, false);
    ASSERT_TRUE(run->finish());
    EXPECT_EQ(int64_t(run->result().outcome.result), 2);
    EXPECT_EQ(spoken.load(), size_t(0));
}

TEST_F(TextToSpeech, EmptyTextFailsOnlyWhenMandatory)
{
    for (bool mandatory : { true, false }) {
        SCOPED_TRACE(mandatory ? "mandatory" : "optional");
        auto task = KPTask::newTask<KPTask_TextToSpeech>(1);
        task->setMandatory(mandatory);
        auto run = runWithVariables(FlowTest::makeAction({ task }), { { "$current", Value("") } });
        EXPECT_EQ(int64_t(run->outcome.result), mandatory ? 1 : 0);
        EXPECT_EQ(run->context->failMessage(), mandatory ? String("There are no text to speak") : String());
        // Only a task card is ruled out, so another kind of screen, such as an alert, would not
        // fail this check.
        for (const auto& screen : scripted().presentedControllers())
            EXPECT_FALSE(dynamic_cast<KPTaskPrompt*>(screen.get()));
    }
}

// Leaving the application pauses the speech where it is; play continues it rather than starting again,
// and the end of the speech still closes the card.
TEST_F(TextToSpeech, LeavingTheApplicationPausesAndPlayContinues)
{
    scripted();
    const String text = "Leaving pauses the speech where it is";
    SpeechEvents events;
    auto reference = make<SpeechSynthesizer>();
    reference->setDelegate(&events);
    reference->speak(text, String());
    ASSERT_TRUE(runLoopUntil(RunLoop::main(), [&] { return events.finished(); }));
    // Speaking the text once without a card measures its full length in samples. The exchange also
    // resets the count, so the total at the end belongs to the card's speech alone.
    size_t whole = spoken.exchange(0);
    ASSERT_GT(whole, size_t(0));

    // The hold must be on before the run starts; otherwise the short speech could pass its first
    // word, or end, before the test looks. "Leaving" is the range 0, 7 waited for below.
    sound.hold(true);
    auto task = KPTask::newTask<KPTask_TextToSpeech>(1);
    task->setDefaultValue(Value(text));
    auto run = startWithVariables(FlowTest::makeAction({ task }), {});
    ASSERT_TRUE(readyCard(scripted()));
    auto panel = task->panel();
    ASSERT_TRUE(panel);
    ASSERT_TRUE(runLoopUntil(RunLoop::main(), [&] { return panel->highlightedRange() == TextRange { 0, 7 }; }));
    EXPECT_TRUE(panel->speaking());
    NotificationCenter::defaultCenter().post(KPTask_TextToSpeech::willResignActiveNotification);
    EXPECT_FALSE(panel->speaking());
    // Released only after the pause has taken effect, since otherwise the speech could run on past
    // the point where it should stop. The blocked write then completes and its piece counts
    // towards the total.
    sound.hold(false);
    EXPECT_FALSE(run->finished());
    panel->doPlay();
    EXPECT_TRUE(panel->speaking());
    ASSERT_TRUE(run->finish());
    EXPECT_EQ(int64_t(run->result().outcome.result), 0);
    // The engine's sound varies by a few samples between utterances; starting again would add a whole piece.
    EXPECT_NEAR(double(spoken.load()), double(whole), 200.0);
}

// Rewind speaks again from the first word, and the end of that speech still closes the card.
TEST_F(TextToSpeech, RewindStartsAgainAndItsEndClosesTheCard)
{
    scripted();
    const String text = "Rewind starts again";
    SpeechEvents events;
    auto reference = make<SpeechSynthesizer>();
    reference->setDelegate(&events);
    reference->speak(text, String());
    ASSERT_TRUE(runLoopUntil(RunLoop::main(), [&] { return events.finished(); }));
    size_t whole = spoken.exchange(0);

    sound.hold(true);
    auto task = KPTask::newTask<KPTask_TextToSpeech>(1);
    task->setDefaultValue(Value(text));
    auto run = startWithVariables(FlowTest::makeAction({ task }), {});
    ASSERT_TRUE(readyCard(scripted()));
    auto panel = task->panel();
    ASSERT_TRUE(panel);
    // Paused once its first sound is on the way: between telling the word and writing its sound, a pause
    // would hold the speech before anything was written.
    ASSERT_TRUE(runLoopUntil(RunLoop::main(), [&] { return panel->highlightedRange() == TextRange { 0, 6 } && sound.writerHeld.load(); }));
    panel->setSpeaking(false);
    sound.hold(false);
    // Waits for the released write to be counted before the baseline is taken. Read too early, the
    // baseline would be 0 and that first piece would be added to the speech after the rewind.
    ASSERT_TRUE(runLoopUntil(RunLoop::main(), [&] { return spoken.load() > 0; }));
    size_t beforeRewind = spoken.load();
    panel->doRewind();
    EXPECT_TRUE(panel->rewinding());
    ASSERT_TRUE(run->finish());
    EXPECT_EQ(int64_t(run->result().outcome.result), 0);
    EXPECT_FALSE(panel->rewinding());
    // Only sound written after the rewind is compared, and it must match a whole utterance; merely
    // continuing from the pause would fall short by what was spoken before it.
    EXPECT_NEAR(double(spoken.load() - beforeRewind), double(whole), 200.0);
}

// The word being spoken is drawn black on yellow in the panel's text, not selected; the rest keeps the
// text colour of the appearance, and the highlight goes when the speech ends.
TEST_F(TextToSpeech, TheSpokenWordIsDrawnOnItsHighlight)
{
    scripted();
    // Keeps the speech on its first word, "Highlighted" (0, 11), so the highlight cannot move on
    // while its colours are checked.
    sound.hold(true);
    auto task = KPTask::newTask<KPTask_TextToSpeech>(1);
    task->setDefaultValue(Value("Highlighted words follow the voice"));
    // The card has to stay open after the speech so that the test can see the highlight removed;
    // it is answered by hand at the end.
    task->setEndTaskWhenSpeechFinished(false);
    scripted();
    auto run = startWithVariables(FlowTest::makeAction({ task }), {});
    RefPtr<KPTaskPrompt> card = readyCard(scripted());
    ASSERT_TRUE(card);
    auto panel = task->panel();
    ASSERT_TRUE(panel);
    ASSERT_TRUE(runLoopUntil(RunLoop::main(), [&] { return panel->highlightedRange() == TextRange { 0, 11 }; }));
    RefPtr<TextView> text = panel->edtText();
    ASSERT_EQ(text->highlightedRange(), (std::optional<TextRange> { TextRange { 0, 11 } }));
    EXPECT_EQ(text->selectedRange().length, 0u);
    // Two runs are expected: the highlighted word and all the text after it.
    auto runs = text->styledText()->runs();
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_TRUE(runs[0].attributes.backgroundColor->isEqual(*Color::create(1, 1, 0)));
    EXPECT_TRUE(runs[0].attributes.foregroundColor->isEqual(*Color::create(0, 0, 0)));
    EXPECT_FALSE(runs[1].attributes.backgroundColor);
    EXPECT_TRUE(text->textColor()->isEqual(*SystemColors::label(InterfaceStyle::Light)));
    Appearance::setCurrentInterfaceStyle(InterfaceStyle::Dark);
    // The panel is told of the new style directly. It must take the dark label colour for the text
    // and still keep the highlight on the same word.
    panel->traitCollectionDidChange(InterfaceStyle::Dark);
    EXPECT_TRUE(text->textColor()->isEqual(*SystemColors::label(InterfaceStyle::Dark)));
    EXPECT_EQ(text->highlightedRange(), (std::optional<TextRange> { TextRange { 0, 11 } }));
    // The style is set for the whole process, so it is put back before the speech goes on and
    // later tests start.
    Appearance::setCurrentInterfaceStyle(InterfaceStyle::Light);
    sound.hold(false);
    ASSERT_TRUE(runLoopUntil(RunLoop::main(), [&] { return !panel->speaking() && !panel->highlightedRange(); }));
    EXPECT_FALSE(text->highlightedRange());
    answerCard(*card, {});
    ASSERT_TRUE(run->finish());
}
