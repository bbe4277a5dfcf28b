/*
 * Makes the queue player audible: a thread for each started song decodes the file, writes it to an
 * output stream and, at the end, posts to the main loop to go on to the next. Skips and queue
 * changes stop that thread before they touch the queue or position, then start a new one if the
 * state is still Playing. A pause remembers item and frame so that play can resume there.
 */
#include "media/SoundMusicPlayer.h"

#include "audio/AudioOutputStream.h"
#include "loop/RunLoop.h"
#include "runtime/Log.h"
#include "video/VideoEditor.h"

namespace Orvex {

// Shared with the song's thread, which holds a plain pointer to it, so it may be freed only after
// the thread is joined.
struct SoundMusicPlayer::Playback {
    std::thread thread;
    std::atomic<bool> stopping { false };
    std::atomic<size_t> heardFrames { 0 };
};

namespace {

// The first reason music could not be heard, logged once a process.
void reportSilentMusic(const String& reason)
{
    static std::atomic<bool> reported { false };
    if (!reported.exchange(true))
        Log::write("Music is not heard: %@", { reason });
}

} // namespace

SoundMusicPlayer::SoundMusicPlayer()
    : m_alive(std::make_shared<std::atomic<bool>>(true))
{
}

SoundMusicPlayer::~SoundMusicPlayer()
{
    *m_alive = false;
    stopHearing();
}

size_t SoundMusicPlayer::stopHearing()
{
    if (!m_playback)
        return 0;
    // The thread looks at the flag between chunks, not while decoding, so the join can wait for
    // the decoder.
    m_playback->stopping = true;
    if (m_playback->thread.joinable())
        m_playback->thread.join();
    size_t heard = m_playback->heardFrames;
    m_playback = nullptr;
    return heard;
}

void SoundMusicPlayer::startHearing(size_t fromFrame)
{
    stopHearing();
    RefPtr<MediaItem> item = nowPlayingItem();
    if (!item)
        return;
    // Marks this start, so that an end posted by an earlier thread is recognised as stale.
    uint64_t generation = ++m_generation;
    m_playback = std::make_unique<Playback>();
    // A pause before the first chunk is written must give back the starting frame, not 0.
    m_playback->heardFrames = fromFrame;
    Playback* playback = m_playback.get();
    String path = item->fields().assetPath;
    auto alive = m_alive;
    playback->thread = std::thread([this, playback, path, fromFrame, generation, alive] {
        std::vector<int16_t> samples;
        String error;
        if (!VideoEditor::decodeAudio(path, sampleRate, channels, samples, &error)) {
            reportSilentMusic(error);
            return;
        }
        RefPtr<AudioOutputStream> stream = AudioOutputStream::create(&error);
        if (!stream || !stream->open(sampleRate, channels, &error)) {
            reportSilentMusic(error);
            return;
        }
        size_t frames = samples.size() / channels;
        // A tenth of a second at a time, so that a pause is heard at once.
        constexpr size_t chunkFrames = sampleRate / 10;
        for (size_t frame = fromFrame; frame < frames; frame += chunkFrames) {
            if (playback->stopping) {
                stream->flush();
                return;
            }
            // The last chunk may be short: 10000 frames in chunks of 4410 are written as 4410,
            // 4410 and 1180.
            size_t count = std::min(chunkFrames, frames - frame);
            if (!stream->write(std::span<const int16_t>(samples.data() + frame * channels, count * channels), &error)) {
                reportSilentMusic(error);
                return;
            }
            playback->heardFrames = frame + count;
        }
        stream->drain();
        if (!playback->stopping) {
            RunLoop::main().post([this, generation, alive] {
                // The shared flag outlives the player, so a call that runs after its destruction
                // returns without touching it.
                if (*alive)
                    songDidEnd(generation);
            });
        }
    });
}

void SoundMusicPlayer::songDidEnd(uint64_t generation)
{
    // A pause or a new start can come between the post and this call; the queue must not advance
    // then.
    if (generation != m_generation || playbackState() != Playing)
        return;
    QueueMusicPlayer::skipToNextItem();
    m_pausedItem = nullptr;
    if (playbackState() == Playing)
        startHearing(0);
    else
        stopHearing();
}

void SoundMusicPlayer::setQueue(RefPtr<MediaQuery> query)
{
    stopHearing();
    m_pausedItem = nullptr;
    QueueMusicPlayer::setQueue(std::move(query));
    if (playbackState() == Playing)
        startHearing(0);
}

void SoundMusicPlayer::setQueue(RefPtr<MediaItemCollection> collection)
{
    stopHearing();
    m_pausedItem = nullptr;
    QueueMusicPlayer::setQueue(std::move(collection));
    if (playbackState() == Playing)
        startHearing(0);
}

void SoundMusicPlayer::play()
{
    if (playbackState() == Playing && m_playback)
        return;
    QueueMusicPlayer::play();
    if (playbackState() != Playing)
        return;
    // The saved frame counts only for the item it was taken from.
    bool resumes = m_pausedItem && m_pausedItem == nowPlayingItem();
    startHearing(resumes ? m_pausedFrame : 0);
    m_pausedItem = nullptr;
}

void SoundMusicPlayer::pause()
{
    bool wasPlaying = playbackState() == Playing;
    QueueMusicPlayer::pause();
    // A second pause must not replace the saved frame with the 0 that stopHearing returns when
    // nothing is playing.
    if (!wasPlaying)
        return;
    m_pausedFrame = stopHearing();
    m_pausedItem = nowPlayingItem();
}

void SoundMusicPlayer::stop()
{
    stopHearing();
    m_pausedItem = nullptr;
    QueueMusicPlayer::stop();
}

void SoundMusicPlayer::skipToNextItem()
{
    stopHearing();
    m_pausedItem = nullptr;
    QueueMusicPlayer::skipToNextItem();
    if (playbackState() == Playing)
        startHearing(0);
}

void SoundMusicPlayer::skipToPreviousItem()
{
    stopHearing();
    m_pausedItem = nullptr;
    QueueMusicPlayer::skipToPreviousItem();
    if (playbackState() == Playing)
        startHearing(0);
}

void SoundMusicPlayer::skipToBeginning()
{
    // While paused, forgetting the item makes the next play begin at frame 0.
    m_pausedItem = nullptr;
    if (playbackState() == Playing)
        startHearing(0);
    else
        stopHearing();
}

} // namespace Orvex
