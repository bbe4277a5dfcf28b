// Playing and recording through a real sound server: a PulseAudio daemon of the test's own whose null
// sink's monitor is the default source, so that what is played is recorded back. The scripted tests
// beside these install their own input and outputs instead.
#include "audio/AudioInput.h"
#include "audio/AudioOutputStream.h"
#include "audio/AudioRecorder.h"
#include "audio/SoundFile.h"
#include "audio/SoundPlayer.h"
#include "avtasks/MediaTaskTestSupport.h"
#include "fs/FileSystem.h"
#include "loop/RunLoop.h"
#include "media/MediaLibrary.h"
#include "media/SoundMusicPlayer.h"
#include "support/SoundServer.h"
#include "video/VideoEditor.h"
#include <cmath>
#include <mutex>

using namespace Orvex;
using namespace OrvexTest;
using namespace MediaTaskTest;
namespace fs = std::filesystem;

namespace {

constexpr int serverRate = 44100;

std::vector<int16_t> tone(double seconds, int channels, double frequency = 440)
{
    size_t frames = size_t(seconds * serverRate);
    std::vector<int16_t> samples(frames * size_t(channels));
    for (size_t frame = 0; frame < frames; ++frame) {
        auto value = int16_t(12000 * std::sin(2 * M_PI * frequency * double(frame) / serverRate));
        for (int channel = 0; channel < channels; ++channel)
            samples[frame * size_t(channels) + size_t(channel)] = value;
    }
    return samples;
}

// The null sink is silent: a tenth of a second louder than this was played.
constexpr double heardLevel = 1000;

// The loudest tenth of a second in the samples, as the root of its mean square.
double loudestTenth(const std::vector<int16_t>& samples)
{
    size_t window = serverRate / 10;
    double loudest = 0;
    for (size_t start = 0; start + window <= samples.size(); start += window / 2) {
        double sum = 0;
        for (size_t index = start; index < start + window; ++index)
            sum += double(samples[index]) * samples[index];
        loudest = std::max(loudest, std::sqrt(sum / double(window)));
    }
    return loudest;
}

// What the server's default source hears, from the start on.
class Listener {
public:
    explicit Listener(String* error)
        : m_input(AudioInput::create(error))
    {
        if (m_input && !m_input->start(serverRate, 1, [this](std::span<const int16_t> samples) {
                std::lock_guard lock(m_lock);
                m_heard.insert(m_heard.end(), samples.begin(), samples.end());
            }, error))
            m_input = nullptr;
    }
    ~Listener()
    {
        if (m_input)
            m_input->stop();
    }
    bool isListening() const { return bool(m_input); }
    size_t mark()
    {
        std::lock_guard lock(m_lock);
        return m_heard.size();
    }
    // Whether something as loud as a tone was heard since the mark.
    bool heardToneSince(size_t mark)
    {
        std::lock_guard lock(m_lock);
        return loudestTenth(std::vector<int16_t>(m_heard.begin() + std::ptrdiff_t(std::min(mark, m_heard.size())), m_heard.end())) > heardLevel;
    }

private:
    RefPtr<AudioInput> m_input;
    std::mutex m_lock;
    std::vector<int16_t> m_heard;
};

class SoundServerTest : public FlowTest {
protected:
    void SetUp() override { ASSERT_TRUE(m_server.isRunning()) << m_server.failure(); }
    void TearDown() override
    {
        SoundPlayer::shared().waitUntilIdle();
        SoundPlayer::shared().setOutput(nullptr);
    }

    SoundServer m_server;
};

} // namespace

// Feedback sounds and music reach the server: what they play is recorded back from it.
TEST_F(SoundServerTest, SoundsAndMusicAreHeard)
{
    String error;
    Listener listener(&error);
    ASSERT_TRUE(listener.isListening()) << error.utf8();
    // Nothing is played yet: the sink is silent.
    size_t start = listener.mark();
    EXPECT_TRUE(waitUntil([&] { return listener.mark() > start + serverRate / 4; }));
    EXPECT_FALSE(listener.heardToneSince(start));

    auto beep = std::make_shared<SoundFile>();
    beep->channels = 1;
    beep->sampleRate = serverRate;
    beep->samples = tone(0.5, 1);
    SoundPlayer::shared().setOutput(nullptr);
    size_t beforeBeep = listener.mark();
    SoundPlayer::shared().play("beep", beep);
    EXPECT_TRUE(waitUntil([&] { return listener.heardToneSince(beforeBeep); }));

    fs::path song = m_root.path() / "Music" / "tone.flac";
    fs::create_directories(song.parent_path());
    ASSERT_NE(commandOutput("ffmpeg -v error -y -f lavfi -i sine=frequency=660:sample_rate=22050:duration=1 -metadata title=Tone "
                  + shellQuoted(song.string()) + " && echo made")
                  .find("made"),
        std::string::npos);
    auto player = make<SoundMusicPlayer>();
    player->setQueue(MediaItemCollection::create({ songTitled("Tone") }, MediaGrouping::Title, 0));
    size_t beforeSong = listener.mark();
    player->play();
    EXPECT_TRUE(runLoopUntil(RunLoop::main(), [&] { return listener.heardToneSince(beforeSong); }));
    EXPECT_TRUE(runLoopUntil(RunLoop::main(), [&] { return player->playbackState() == MusicPlayer::Stopped; }));
}

// The recorder takes what the server's source hears and writes it as a file that reads back.
TEST_F(SoundServerTest, TheRecorderRecordsWhatIsPlayed)
{
    String path = String((m_root.path() / "recording.m4a").string());
    auto recorder = make<AudioRecorder>(path, AudioRecorder::Settings {});
    String error;
    ASSERT_TRUE(recorder->prepareToRecord(&error)) << error.utf8();
    recorder->setMeteringEnabled(true);
    ASSERT_TRUE(recorder->record(&error)) << error.utf8();

    auto stream = AudioOutputStream::create(&error);
    ASSERT_TRUE(stream) << error.utf8();
    ASSERT_TRUE(stream->open(serverRate, 1, &error)) << error.utf8();
    auto samples = tone(0.6, 1);
    ASSERT_TRUE(stream->write(samples, &error)) << error.utf8();
    stream->drain();
    EXPECT_TRUE(waitUntil([&] { return loudestTenth(recorder->samples()) > heardLevel; }));
    recorder->updateMeters();
    EXPECT_GT(recorder->averagePowerForChannel(0), -40);
    recorder->stop();
    ASSERT_TRUE(recorder->writeError().isNull()) << recorder->writeError().utf8();
    ASSERT_TRUE(FileSystem::fileExists(path));
    std::vector<int16_t> written;
    ASSERT_TRUE(VideoEditor::decodeAudio(path, serverRate, 1, written, &error)) << error.utf8();
    EXPECT_GT(loudestTenth(written), heardLevel);
    EXPECT_GE(double(written.size()) / serverRate, 0.5);
}
