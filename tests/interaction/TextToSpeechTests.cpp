#include "InteractionTestSupport.h"
#include "audio/AudioOutputStream.h"
#include "audio/SpeechSynthesizer.h"
#include "tasks/interaction/KPTask_TextToSpeech.h"
#include "tasks/interaction/KPTextToSpeechViewController.h"
#include <atomic>

using namespace Orvex;
using namespace OrvexTest;

namespace {

// Takes the spoken sound into memory in place of the sound server.
class SpeechBuffer final : public AudioOutputStream {
public:
    explicit SpeechBuffer(std::atomic<size_t>& samples)
        : m_samples(samples)
    {
    }
    bool open(int sampleRate, int channels, String*) override { return sampleRate > 0 && channels == 1; }
    bool write(std::span<const int16_t> samples, String*) override
    {
        m_samples += samples.size();
        return true;
    }
    void drain() override { }
    void flush() override { }

private:
    std::atomic<size_t>& m_samples;
};

class SpeechEvents final : public SpeechSynthesizerDelegate {
public:
    std::vector<std::string> events;
    std::vector<TextRange> ranges;
    void speechDidStart() override { events.push_back("started"); }
    void speechDidCancel() override { events.push_back("cancelled"); }
    void speechWillSpeakRange(TextRange range) override { ranges.push_back(range); }
    void speechDidFinish() override { events.push_back("finished"); }
};

class TextToSpeech : public FlowTest {
public:
    TextToSpeech()
    {
        AudioOutputStream::installFactory([this] { return RefPtr<AudioOutputStream>(make<SpeechBuffer>(spoken)); });
    }
    ~TextToSpeech() override { AudioOutputStream::installFactory(nullptr); }

    std::atomic<size_t> spoken { 0 };
};

} // namespace

TEST_F(TextToSpeech, WordsAreToldInOrderAsTheirSoundIsWrittenThenTheEnd)
{
    const String text = "Hello wide \xF0\x9F\x99\x82 world";
    auto synthesizer = make<SpeechSynthesizer>();
    SpeechEvents events;
    synthesizer->setDelegate(&events);
    synthesizer->speak(text, String());
    EXPECT_TRUE(synthesizer->isSpeaking());
    ASSERT_TRUE(runLoopUntil(RunLoop::main(), [&] { return !events.events.empty() && events.events.back() == "finished"; }));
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
    synthesizer->pauseImmediately();
    EXPECT_TRUE(synthesizer->isPaused());
    synthesizer->stopImmediately();
    EXPECT_FALSE(synthesizer->isSpeaking());
    ASSERT_FALSE(events.events.empty());
    EXPECT_EQ(events.events.back(), "cancelled");
    size_t seen = events.events.size();
    // A second utterance runs to its end; the stopped one tells nothing more.
    synthesizer->speak("again", String());
    ASSERT_TRUE(runLoopUntil(RunLoop::main(), [&] { return events.events.back() == "finished"; }));
    EXPECT_EQ(std::vector<std::string>(events.events.begin() + seen, events.events.end()), (std::vector<std::string> { "started", "finished" }));
}

TEST_F(TextToSpeech, CardSpeaksAtOnceAndClosesItselfAtTheEnd)
{
    auto task = KPTask::newTask<KPTask_TextToSpeech>(1);
    EXPECT_TRUE(task->speakImmediately());
    EXPECT_TRUE(task->endTaskWhenSpeechFinished());
    EXPECT_FALSE(task->detectLanguage());
    auto run = startWithVariables(FlowTest::makeAction({ task }), { { "$current", Value("Good morning") } });
    ASSERT_TRUE(readyCard(scripted()));
    ASSERT_TRUE(run->finish());
    EXPECT_EQ(int64_t(run->result().outcome.result), 0);
    EXPECT_GT(spoken.load(), size_t(0));
}

TEST_F(TextToSpeech, WithoutSpeakingAtOnceNothingIsSaidAndTheCardWaitsForOK)
{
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
        for (const auto& screen : scripted().presentedControllers())
            EXPECT_FALSE(dynamic_cast<KPTaskPrompt*>(screen.get()));
    }
}
