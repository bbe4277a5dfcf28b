#pragma once

#include "media/MusicPlayer.h"
#include <atomic>
#include <memory>
#include <thread>

namespace Orvex {

// The process's default music player: the queue's songs decoded through the video module and heard
// through the sound server, one after the other on a thread of their own. A song that ends moves the
// player on to the next on the main loop; the end of the queue stops it. Where no song can be heard
// (no sound server, no module, an unreadable file) the player keeps its state and position and says why
// in the log, once.
class SoundMusicPlayer final : public QueueMusicPlayer {
public:
    static constexpr int sampleRate = 44100;
    static constexpr int channels = 2;

    SoundMusicPlayer();
    ~SoundMusicPlayer() override;

    void setQueue(RefPtr<MediaQuery>) override;
    void setQueue(RefPtr<MediaItemCollection>) override;
    void play() override;
    void pause() override;
    void stop() override;
    void skipToNextItem() override;
    void skipToPreviousItem() override;
    void skipToBeginning() override;

private:
    struct Playback;
    // Stops the song being heard; answers the frames of it heard so far.
    size_t stopHearing();
    void startHearing(size_t fromFrame);
    void songDidEnd(uint64_t generation);

    std::unique_ptr<Playback> m_playback;
    RefPtr<MediaItem> m_pausedItem;
    size_t m_pausedFrame { 0 };
    uint64_t m_generation { 0 };
    std::shared_ptr<std::atomic<bool>> m_alive;
};

} // namespace Orvex
