/*
 * Runs the speech recognition task in small flows and checks its result code, its output variable
 * and the alerts it shows. Most tests install a fake recogniser through ScopedRecognizer, run the
 * task on a "clip" variable, and then read what the fake recorded; one test sends real synthesised
 * speech instead. The installed recogniser is state shared by the whole process, so it must be in
 * place before the task starts and stay until the task has ended. The last test drives the task
 * directly and holds its recogniser back, so that the progress view can be observed while work is
 * going on.
 */
#include "interaction/InteractionTestSupport.h"
#include "crypto/UUID.h"
#include "engine/KPInlaidViewHost.h"
#include "engine/KPRuntimeActionContext.h"
#include "fs/FileSystem.h"
#include "fs/PathText.h"
#include "fs/Paths.h"
#include "model/KPActionDataSource.h"
#include "net/URL.h"
#include "recognition/SpeechRecognizer.h"
#include "runtime/Array.h"
#include "runtime/Data.h"
#include "support/TestSupport.h"
#include "tasks/media/KPTask_RecognizeSpeech.h"
#include "types/TypeIdentifiers.h"
#include "ui/AlertController.h"
#include "utilities/KPDataValueHolder.h"
#include <fstream>
#include <iterator>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include "runtime/ClassBuilder.h"
#include "ui/ViewController.h"

using namespace Orvex;
using namespace OrvexTest;

namespace {

// A recogniser that records what it is asked and answers as the test says.
class RecordingRecognizer final : public SpeechRecognizer {
public:
    // Answers before returning and without taking the lock, so a test must set authorization
    // before it starts the task.
    void requestAuthorization(std::function<void(Authorization)> completion) override { completion(authorization); }
    bool isAvailable(const String& localeIdentifier, String* reason) override
    {
        // The lock covers what the two recognition calls touch. The tests read the same fields
        // without it, which holds only because they do so before the run starts or after it has
        // ended.
        std::lock_guard lock(m_lock);
        locale = localeIdentifier;
        // A reason is written only for a refusal, and only when the caller passed somewhere to put
        // it.
        if (!available && reason)
            *reason = "no model";
        return available;
    }
    bool recognizeFile(const String& path, const String&, String& text, String* error) override
    {
        std::lock_guard lock(m_lock);
        // Recorded before the failure branch, so a refused recognition leaves a path here too. An
        // empty file therefore means that recognizeFile was never reached.
        file = path;
        // Whether the file exists has to be noted during the call: the task removes its temporary
        // file, and a check after the run would find nothing.
        fileExisted = FileSystem::fileExists(path);
        // An empty failure means success. On failure text is left untouched.
        if (!failure.isEmpty()) {
            if (error)
                *error = failure;
            return false;
        }
        text = answer;
        return true;
    }

    Authorization authorization { Authorization::authorized };
    bool available { true };
    String answer { "hello world" };
    String failure;
    String locale;
    String file;
    bool fileExisted { false };

private:
    std::mutex m_lock;
};

// Bytes standing for recorded audio: the recogniser here is a fake.
RefPtr<Data> someAudioData()
{
    auto audio = Data::create();
    const uint8_t bytes[] = { 'R', 'I', 'F', 'F' };
    audio->append(bytes);
    return audio;
}

// Ties the installed recogniser to a scope, so an ASSERT that returns early still takes it out.
// The destructor installs null and does not bring back an earlier recogniser, so two of these must
// not be nested.
struct ScopedRecognizer {
    explicit ScopedRecognizer(RefPtr<SpeechRecognizer> recognizer) { SpeechRecognizer::install(std::move(recognizer)); }
    ~ScopedRecognizer() { SpeechRecognizer::install(nullptr); }
};

class RecognizeSpeechTask : public FlowTest {
protected:
    // The task reads "clip" and writes "words"; runs in this file must use these two names for
    // their variables.
    static RefPtr<KPTask_RecognizeSpeech> recognizing()
    {
        auto task = KPTask::newTask<KPTask_RecognizeSpeech>(1);
        task->setLocalInVariable("clip");
        task->setLocalOutVariable("words");
        return task;
    }
    // Speech synthesised by espeak-ng into a WAV file of the test's folder.
    std::string spokenClip(const std::string& words)
    {
        // The name is fixed, so a second call in one test overwrites the first clip.
        std::string path = (m_root.path() / "spoken.wav").string();
        // The words stand between single quotes in the shell command and must not contain an
        // apostrophe. Error output is folded into normal output, so an empty result below means
        // that espeak-ng had nothing to complain of.
        std::string command = "espeak-ng -v en-us -s 140 -w '" + path + "' '" + words + "' 2>&1";
        EXPECT_EQ(commandOutput(command), "");
        return path;
    }

    // GoogleTest builds a new fixture for each test, so the records start empty in each one.
    // Within a test that loops over cases they carry over from run to run.
    RefPtr<RecordingRecognizer> recognizer { make<RecordingRecognizer>() };
};

} // namespace

TEST_F(RecognizeSpeechTask, RecognisesSynthesisedSpeech)
{
    // No ScopedRecognizer stands here: the clip goes to the recogniser that is in place without a
    // fake.
    std::string clip = spokenClip("one two three four five");
    auto run = runWithVariables(FlowTest::makeAction({ recognizing() }),
        { { "clip", Value(URL::fileURLWithPath(String(clip))) } });
    EXPECT_EQ(int64_t(run->outcome.result), 0);
    std::string words = run->variable("words").string().utf8();
    // The synthetic voice's first word is often misheard; the rest is read as said.
    EXPECT_NE(words.find("three four five"), std::string::npos) << words;
}

TEST_F(RecognizeSpeechTask, AudioDataGoesThroughATemporaryFileOfItsOwn)
{
    ScopedRecognizer installed(recognizer);
    // The declared type, not the content, decides the file's extension: the bytes spell RIFF, yet
    // "m4a" is expected below.
    auto holder = KPDataValueHolder::holderWithData(Value(someAudioData()), kUTTypeMPEG4Audio);
    auto run = runWithVariables(FlowTest::makeAction({ recognizing() }), { { "clip", Value(Array::create({ Value(holder) })) } });
    EXPECT_EQ(int64_t(run->outcome.result), 0);
    EXPECT_EQ(run->variable("words"), Value("hello world"));
    EXPECT_TRUE(recognizer->fileExisted);
    EXPECT_EQ(PathText::pathExtension(recognizer->file), String("m4a"));
    EXPECT_EQ(PathText::lastPathComponent(PathText::deletingLastPathComponent(recognizer->file)), String("Speech Recognition"));
    // Gone once the task has ended.
    EXPECT_FALSE(FileSystem::fileExists(recognizer->file));
}

TEST_F(RecognizeSpeechTask, AudioThatCannotBeWrittenFailsTheTask)
{
    ScopedRecognizer installed(recognizer);
    // A file stands where the temporary folder goes.
    String blocked = Paths::join(KPActionDataSource::temporaryFolder(true), "Speech Recognition");
    ASSERT_TRUE(FileSystem::writeAtomically(blocked, std::string_view("not a folder")));
    // Bare data this time, with no holder to name its type.
    auto audio = someAudioData();
    auto run = runWithVariables(FlowTest::makeAction({ recognizing() }), { { "clip", Value(audio) }, { "words", Value("before") } });
    EXPECT_EQ(int64_t(run->outcome.result), 1);
    // Still empty, so the task gave up before it handed the recogniser a file.
    EXPECT_TRUE(recognizer->file.isEmpty());
    EXPECT_TRUE(run->context->failMessage().startsWith("Unable to write the audio: ")) << run->context->failMessage().utf8();
}

TEST_F(RecognizeSpeechTask, ATextIsNoInput)
{
    ScopedRecognizer installed(recognizer);
    // The same wrong input gives 0 when the task is optional and 1 when it is mandatory.
    for (bool mandatory : { false, true }) {
        auto task = recognizing();
        task->setMandatory(mandatory);
        auto run = runWithVariables(FlowTest::makeAction({ task }), { { "clip", Value("not audio") }, { "words", Value("before") } });
        EXPECT_EQ(int64_t(run->outcome.result), mandatory ? 1 : 0);
        // An optional run does not leave the old value standing: "before" is replaced by nil.
        if (!mandatory)
            EXPECT_TRUE(run->variable("words").isNil());
        EXPECT_TRUE(recognizer->file.isEmpty());
    }
}

TEST_F(RecognizeSpeechTask, TheLanguageComesFromTheVariableThePropertyOrTheDevice)
{
    ScopedRecognizer installed(recognizer);
    // LC_ALL supplies the device's language for the last case, with LANGUAGE removed so that it
    // cannot interfere. "pt_BR.UTF-8" has to arrive as "pt-BR": the encoding is dropped and the
    // underscore becomes a hyphen.
    m_environment.set("LC_ALL", "pt_BR.UTF-8");
    m_environment.set("LANGUAGE", nullptr);
    struct Case {
        const char* name;
        const char* locale;
        const char* variable;
        Value variableValue;
        const char* expected;
    };
    // The order of precedence, strongest first: text in the variable, the property, the device.
    // The 7 in the second case must not end up as a locale, so "fr-FR" from the property applies.
    const Case cases[] = {
        { "the variable's text", "fr-FR", "lang", Value("de-DE"), "de-DE" },
        { "a number in the variable is ignored", "fr-FR", "lang", Value(7), "fr-FR" },
        { "the property", "fr-FR", "", Value(), "fr-FR" },
        { "nothing chosen: the device's language", "", "", Value(), "pt-BR" },
    };
    auto audio = someAudioData();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto task = recognizing();
        task->setLocale(c.locale);
        task->setLocaleVariable(c.variable);
        auto run = runWithVariables(FlowTest::makeAction({ task }), { { "clip", Value(audio) }, { "lang", c.variableValue } });
        EXPECT_EQ(int64_t(run->outcome.result), 0);
        EXPECT_EQ(recognizer->locale, String(c.expected));
    }
}

TEST_F(RecognizeSpeechTask, FailuresSayWhy)
{
    struct Case {
        const char* name;
        // Prepares the recogniser and the task of one case before the run. A null message stands
        // for a failure that must show no alert.
        std::function<void(RecordingRecognizer&, KPTask_RecognizeSpeech&)> set;
        const char* message;
    };
    const Case cases[] = {
        { "no authorization", [](RecordingRecognizer& r, KPTask_RecognizeSpeech&) { r.authorization = SpeechRecognizer::Authorization::denied; },
            "No access to speech recognition. You should allow it in Settings." },
        { "no model for the language", [](RecordingRecognizer& r, KPTask_RecognizeSpeech&) { r.available = false; },
            "Speech recognition is not available" },
        { "a recognition error shown", [](RecordingRecognizer& r, KPTask_RecognizeSpeech& t) {
              // A recognition error reaches the user only with setShowErrors(true); the last case
              // has the same failure without it. The two cases above show their alert without that
              // setting.
              r.failure = "unreadable";
              t.setShowErrors(true);
          },
            "Failed to perform speech recognition: unreadable" },
        { "a recognition error kept quiet", [](RecordingRecognizer& r, KPTask_RecognizeSpeech&) { r.failure = "unreadable"; }, nullptr },
    };
    auto audio = someAudioData();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new recogniser for each case, so that a denied authorization or a failure text does
        // not leak into the next one.
        auto refusing = make<RecordingRecognizer>();
        ScopedRecognizer installed(refusing);
        auto task = recognizing();
        c.set(*refusing, *task);
        // Presented alerts add up over the loop, so each case compares with the count taken just
        // before its run.
        size_t alertsBefore = scripted().presentedAlerts().size();
        // The tap is scripted before the run, because the alert comes up while runWithVariables is
        // still waiting for the task. The quiet case scripts none, which would otherwise be left
        // over.
        if (c.message)
            scripted().tapActionWithTitle("OK");
        auto run = runWithVariables(FlowTest::makeAction({ task }), { { "clip", Value(audio) } });
        EXPECT_EQ(int64_t(run->outcome.result), 1);
        auto alerts = scripted().presentedAlerts();
        if (!c.message) {
            EXPECT_EQ(alerts.size(), alertsBefore);
            continue;
        }
        ASSERT_EQ(alerts.size(), alertsBefore + 1);
        EXPECT_EQ(alerts.back()->title(), String("Error"));
        EXPECT_EQ(alerts.back()->message(), String(c.message));
    }
}

// A screen with room for one small view, as the chat screen has.
class SpeechChatHost final : public ViewController, public KPInlaidViewHost {
    // Both setInlaidView overloads end in m_view, and a null view there means that the compose
    // area is empty. The test polls this to see the spinner come and go.
    ORVEX_OBJECT(SpeechChatHost, ViewController)
public:
    Size inlaidViewSize() const override { return { 44, 44 }; }
    bool acceptsInlaidView(const View&) const override { return true; }
    RefPtr<View> inlaidView() const override { return m_view; }
    void setInlaidView(RefPtr<View> view) override { m_view = std::move(view); }
    bool setInlaidView(RefPtr<View> view, const String&, const String&, const Value&) override
    {
        m_view = std::move(view);
        return true;
    }

private:
    RefPtr<View> m_view;
};

// The conformance is registered by protocol name with the runtime class, in addition to the C++
// base class.
ORVEX_DEFINE_CLASS(SpeechChatHost, b.conforms(KPInlaidViewHost::protocolName))

// A recogniser that holds its answer until the test lets it go.
class HeldRecognizer final : public SpeechRecognizer {
public:
    bool isAvailable(const String&, String*) override { return true; }
    bool recognizeFile(const String&, const String&, String& text, String*) override
    {
        std::unique_lock lock(m_lock);
        // The wait ends after ten seconds even without a release, so a failed test cannot block
        // the recogniser for good. The predicate also covers spurious wake-ups and a release that
        // came before the wait.
        m_released.wait_for(lock, std::chrono::seconds(10), [&] { return m_release; });
        text = "held words";
        return true;
    }
    void release()
    {
        {
            // The flag changes under the lock, so the waiter cannot test it, miss the notification
            // and then sleep on.
            std::lock_guard lock(m_lock);
            m_release = true;
        }
        m_released.notify_all();
    }

private:
    std::mutex m_lock;
    std::condition_variable m_released;
    bool m_release { false };
};

TEST_F(RecognizeSpeechTask, InsideAChatTheProgressShowsInItsComposeArea)
{
    scripted();
    auto held = make<HeldRecognizer>();
    ScopedRecognizer installed(held);
    // The task is given the parent, not the host, so it has to find the compose area among the
    // child controllers.
    auto parent = make<ViewController>();
    auto host = make<SpeechChatHost>();
    parent->addChildViewController(host);
    auto task = recognizing();
    std::atomic<bool> ended { false };
    Value output;
    task->performSingleTask(Value(parent),
        Dictionary::create({ { Value("$uid"), Value(UUID::createString()) }, { Value("clip"), Value(someAudioData()) } }),
        [&](KPTaskResult, const RefPtr<KPRuntimeActionContext>& context) {
            // Set before ended, so that a reader who sees ended as true also sees the finished
            // output.
            output = context->valueForVariable("words");
            ended = true;
        });
    // While the recogniser works, the spinner stands in the chat's compose area; it goes with the task.
    ASSERT_TRUE(runLoopUntil(RunLoop::main(), [&] { return bool(host->inlaidView()); }));
    EXPECT_FALSE(ended.load());
    held->release();
    // Waits for both, since the completion call and the removal of the view need not happen in the
    // same turn of the run loop.
    ASSERT_TRUE(runLoopUntil(RunLoop::main(), [&] { return ended.load() && !host->inlaidView(); }));
    EXPECT_EQ(output, Value("held words"));
}
