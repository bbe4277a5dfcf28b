#include "ChatTestSupport.h"
#include "audio/AudioOutputStream.h"
#include "ui/BarButtonItem.h"
#include "ui/Menu.h"
#include "ui/MenuAction.h"
#include "ui/TextView.h"
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

using namespace Orvex;
using namespace OrvexTest;

namespace {

// Holds the reading back while held, as a sound server's full buffer does: without it the reading goes
// as fast as the synthesis, and may be over before a pause can reach it.
class SoundGate {
public:
    void hold()
    {
        std::lock_guard lock(m_mutex);
        m_held = true;
    }
    void release()
    {
        {
            std::lock_guard lock(m_mutex);
            m_held = false;
        }
        m_changed.notify_all();
    }
    void pass()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait_for(lock, std::chrono::seconds(10), [&] { return !m_held; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_held { false };
};

// Where the spoken sound goes in place of the sound server: only counted.
class CountedSound final : public AudioOutputStream {
public:
    CountedSound(std::atomic<size_t>& samples, SoundGate& gate)
        : m_samples(samples)
        , m_gate(gate)
    {
    }
    bool open(int sampleRate, int channels, String*) override { return sampleRate > 0 && channels == 1; }
    bool write(std::span<const int16_t> samples, String*) override
    {
        m_samples += samples.size();
        m_gate.pass();
        return true;
    }
    void drain() override { }
    void flush() override { }

private:
    std::atomic<size_t>& m_samples;
    SoundGate& m_gate;
};

class ChatSpeech : public ChatScreenTest {
protected:
    void SetUp() override
    {
        ChatScreenTest::SetUp();
        AudioOutputStream::installFactory([this] { return RefPtr<AudioOutputStream>(make<CountedSound>(samples, gate)); });
    }
    void TearDown() override
    {
        gate.release();
        if (screen)
            screen->stopSpeaking();
        ChatScreenTest::TearDown();
        AudioOutputStream::installFactory(nullptr);
    }
    size_t dictations() const
    {
        return std::count_if(delegate->lines.begin(), delegate->lines.end(), [](const std::string& line) { return line.starts_with("command voiceInputAndSend"); });
    }

    std::atomic<size_t> samples { 0 };
    SoundGate gate;
};

} // namespace

TEST_F(ChatSpeech, AVoiceConversationReadsTheNewestReplyInItsLanguageThenDictatesAndCountsDownOnSilence)
{
    auto& chat = show([](KPChatConversationViewController& screen) {
        screen.setCanPerformCommands(true);
        screen.setVoiceInputEnabled(true);
    });
    chat.setVoiceConversationEnabled(true);
    ASSERT_TRUE(chat.voiceConversationEnabled());

    // Two replies in one go: the first is cut off, the newest is read, and only its end starts dictation.
    chat.addMessages({ said("Guten Morgen! Wie geht es dir heute? Ich hoffe, dass alles gut ist und du gut geschlafen hast.", "Bot") });
    EXPECT_EQ(chat.lastSpokenLanguage(), String("de"));
    chat.addMessages({ said("12345 67890", "Bot") });
    EXPECT_EQ(chat.lastSpokenLanguage(), String("en")) << "digits only are read in English";

    // The dictation yields nothing (the delegate's command ends without a result): the countdown starts.
    ASSERT_TRUE(runUntil([&] { return dictations() > 0 && chat.isClosing(); }));
    drain();
    EXPECT_EQ(dictations(), 1u) << "one dictation, after the newest reply";
    EXPECT_GT(samples.load(), 0u);
    EXPECT_FALSE(chat.voiceInputInProgress());
    EXPECT_EQ(chat.speakingStatus(), 0);

    // Typing during the countdown stops it.
    chat.edtMessage().insertText("x");
    EXPECT_FALSE(chat.isClosing());
}

TEST_F(ChatSpeech, ThePlayButtonPausesAndContinuesTheSameReadingAndWithoutDictationThereIsNoVoiceConversation)
{
    auto& chat = show();
    chat.setVoiceConversationEnabled(true);
    EXPECT_FALSE(chat.voiceConversationEnabled()) << "no voice conversation without dictation";
    EXPECT_EQ(chat.btnPlay().isEnabled(), false) << "nothing to read yet";

    chat.setChatConversation(KPChatConversation::conversationWithMessages({ said("Read me"),
        said("This answer is long enough to be paused while it is being read aloud, and then continued where it stopped.", "Bot") }));
    drain();
    ASSERT_TRUE(chat.btnPlay().isEnabled());
    // The pause comes once the first sound is out, while the rest is still to come.
    gate.hold();
    chat.toggleSpeakingStatus();
    EXPECT_EQ(chat.speakingStatus(), 1);
    EXPECT_TRUE(chat.speaking());
    ASSERT_TRUE(waitUntil([&] { return samples.load() > 0; }));
    chat.toggleSpeakingStatus();
    EXPECT_FALSE(chat.speaking());
    gate.release();
    ASSERT_TRUE(runUntil([&] { return chat.speakingStatus() == 0; })) << "the pause is reported as stopped";
    size_t paused = samples.load();

    // Play again continues the paused reading: it runs to its end and nothing starts over.
    chat.toggleSpeakingStatus();
    EXPECT_EQ(chat.speakingStatus(), 1);
    ASSERT_TRUE(runUntil([&] { return chat.speakingStatus() == 0 && !chat.speaking(); }));
    EXPECT_GT(samples.load(), paused);
    EXPECT_TRUE(delegate->lines.empty()) << "no dictation without a voice conversation";
}

TEST_F(ChatSpeech, TheFieldsEditMenuClearsTheTextAndChoosesTheDictationLanguage)
{
    ScopedEnvironment languages({ { "LANGUAGE", "de:en_US" } });
    auto& chat = show();
    auto actions = [&] {
        std::vector<RefPtr<MenuAction>> found;
        RefPtr<Menu> menu = chat.editMenuForTextInRange({});
        for (const auto& child : menu->children()) {
            if (auto* action = dynamic_cast<MenuAction*>(child.get()))
                found.emplace_back(action);
        }
        return found;
    };
    auto titles = [&] {
        std::vector<std::string> list;
        for (const auto& action : actions())
            list.push_back(action->title().utf8() + "=" + action->identifier().utf8());
        return list;
    };
    // An empty field offers no Clear; the first preferred language is the one marked until another is chosen.
    EXPECT_EQ(titles(), (std::vector<std::string> { "⦿ Deutsch=de", "English=en-US" }));
    chat.setMessageText("typed");
    auto withText = actions();
    ASSERT_EQ(withText.size(), 3u);
    EXPECT_EQ(withText[0]->identifier(), String("clear"));
    withText[0]->perform();
    EXPECT_TRUE(chat.messageText().isEmpty());

    withText[2]->perform();
    EXPECT_EQ(delegate->variables["s:dictationLanguage"], Value("en-US")) << "kept where the dictation task reads it";
    EXPECT_EQ(titles(), (std::vector<std::string> { "Deutsch=de", "⦿ English=en-US" }));
}
