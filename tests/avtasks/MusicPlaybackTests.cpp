#include "audio/AudioOutputStream.h"
#include "avtasks/MediaTaskTestSupport.h"
#include "loop/RunLoop.h"
#include "media/MediaLibrary.h"
#include "media/SoundMusicPlayer.h"
#include "video/VideoEditor.h"
#include <condition_variable>
#include <mutex>

using namespace Orvex;
using namespace OrvexTest;
using namespace MediaTaskTest;
namespace fs = std::filesystem;

namespace {

// What the player sends to the sound server, a stream per song. Metered, the streams take only as many
// writes as the test permits and refuse the next, as a server that went away would.
class MusicRecordingStreams final {
public:
    class Stream final : public AudioOutputStream {
    public:
        explicit Stream(MusicRecordingStreams& owner)
            : m_owner(owner)
        {
        }
        bool open(int sampleRate, int channels, String*) override
        {
            std::lock_guard guard(m_owner.m_lock);
            m_owner.frames.push_back(0);
            m_owner.formats.emplace_back(sampleRate, channels);
            m_index = m_owner.frames.size() - 1;
            return true;
        }
        bool write(std::span<const int16_t> samples, String*) override
        {
            std::lock_guard lock(m_owner.m_lock);
            if (m_owner.m_metered && m_owner.m_permits == 0) {
                m_owner.m_refused = true;
                m_owner.m_changed.notify_all();
                return false;
            }
            if (m_owner.m_metered)
                --m_owner.m_permits;
            m_owner.frames[m_index] += samples.size() / static_cast<size_t>(m_owner.formats[m_index].second);
            m_owner.m_changed.notify_all();
            return true;
        }
        void drain() override { }
        void flush() override { }

    private:
        MusicRecordingStreams& m_owner;
        size_t m_index { 0 };
    };

    // From now on each write takes a permit; without, it is refused.
    void meter(bool metered)
    {
        std::lock_guard guard(m_lock);
        m_metered = metered;
        m_refused = false;
    }
    void permit(int count)
    {
        std::lock_guard guard(m_lock);
        m_permits += count;
        m_changed.notify_all();
    }
    // Waits (with a bound) until a write has been refused.
    bool refused()
    {
        std::unique_lock lock(m_lock);
        return m_changed.wait_for(lock, std::chrono::seconds(10), [&] { return m_refused; });
    }
    std::vector<size_t> framesPerStream()
    {
        std::lock_guard guard(m_lock);
        return frames;
    }

    std::vector<size_t> frames;
    std::vector<std::pair<int, int>> formats;

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_metered { false };
    bool m_refused { false };
    int m_permits { 0 };
};

class MusicPlaybackTest : public FlowTest {
public:
    MusicPlaybackTest()
    {
        AudioOutputStream::installFactory([this] { return RefPtr<AudioOutputStream>(make<MusicRecordingStreams::Stream>(streams)); });
        song("one.flac", "One", 440, 0.5);
        song("two.flac", "Two", 880, 0.3);
    }
    ~MusicPlaybackTest() override
    {
        player = nullptr;
        AudioOutputStream::installFactory(nullptr);
    }

    void song(const char* file, const char* title, int frequency, double seconds)
    {
        fs::path path = m_root.path() / "Music" / file;
        fs::create_directories(path.parent_path());
        std::string command = "ffmpeg -v error -y -f lavfi -i sine=frequency=" + std::to_string(frequency) + ":sample_rate=22050:duration="
            + std::to_string(seconds) + " -metadata title=" + title + " " + shellQuoted(path.string()) + " && echo made";
        ASSERT_NE(commandOutput(command).find("made"), std::string::npos) << file;
    }
    void queueBoth()
    {
        player->setQueue(MediaItemCollection::create({ songTitled("One"), songTitled("Two") }, MediaGrouping::Title, 0));
    }

    MusicRecordingStreams streams;
    RefPtr<SoundMusicPlayer> player { make<SoundMusicPlayer>() };
};

constexpr size_t framesPerSecond = SoundMusicPlayer::sampleRate;

} // namespace

// A song is decoded whole at the player's rate and channels, whatever its own.
TEST_F(MusicPlaybackTest, SongsAreDecodedAtThePlayersFormat)
{
    std::vector<int16_t> samples;
    String error;
    ASSERT_TRUE(VideoEditor::decodeAudio(String((m_root.path() / "Music" / "one.flac").string()), 44100, 2, samples, &error)) << error.utf8();
    EXPECT_NEAR(double(samples.size()) / 2, 0.5 * 44100, 44100 * 0.02);
    int16_t loudest = 0;
    for (int16_t sample : samples)
        loudest = std::max<int16_t>(loudest, sample);
    EXPECT_GT(loudest, 1000);
    EXPECT_FALSE(VideoEditor::decodeAudio(String((m_root.path() / "missing.flac").string()), 44100, 2, samples, &error));
    EXPECT_FALSE(error.isEmpty());
}

// The queue is heard song after song; its end stops the player.
TEST_F(MusicPlaybackTest, TheQueueIsHeardToItsEnd)
{
    queueBoth();
    player->play();
    EXPECT_EQ(player->nowPlayingItem()->title(), "One");
    ASSERT_TRUE(runLoopUntil(RunLoop::main(), [&] { return player->playbackState() == MusicPlayer::Stopped; }));
    EXPECT_FALSE(player->nowPlayingItem());
    auto frames = streams.framesPerStream();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_NEAR(double(frames[0]), 0.5 * framesPerSecond, framesPerSecond * 0.02);
    EXPECT_NEAR(double(frames[1]), 0.3 * framesPerSecond, framesPerSecond * 0.02);
    EXPECT_EQ(streams.formats[0], std::make_pair(44100, 2));
}

// A pause keeps the place in the song; playing again goes on from there. Next goes to the next song.
TEST_F(MusicPlaybackTest, PauseKeepsThePlace)
{
    streams.meter(true);
    queueBoth();
    streams.permit(2);
    player->play();
    ASSERT_TRUE(streams.refused());
    player->pause();
    EXPECT_EQ(player->playbackState(), MusicPlayer::Paused);
    streams.meter(false);
    player->play();
    ASSERT_TRUE(runLoopUntil(RunLoop::main(), [&] { return player->playbackState() == MusicPlayer::Stopped; }));
    auto frames = streams.framesPerStream();
    ASSERT_EQ(frames.size(), 3u);
    // Two tenths of a second of "One" before the pause, its rest after, then "Two".
    EXPECT_EQ(frames[0], 2 * framesPerSecond / 10);
    EXPECT_NEAR(double(frames[1]), 0.3 * framesPerSecond, framesPerSecond * 0.02);
    EXPECT_NEAR(double(frames[2]), 0.3 * framesPerSecond, framesPerSecond * 0.02);

    queueBoth();
    player->play();
    player->skipToNextItem();
    EXPECT_EQ(player->nowPlayingItem()->title(), "Two");
    player->stop();
    EXPECT_EQ(player->playbackState(), MusicPlayer::Stopped);
}
