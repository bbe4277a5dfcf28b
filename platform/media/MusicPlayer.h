#pragma once

#include "core/RefCounted.h"
#include "media/MediaItemCollection.h"
#include "media/MediaQuery.h"
#include <cstdint>

namespace Orvex {

// The process's music player ("MPMusicPlayerController", the system player): a queue of library items
// (from a query or a collection), a shuffle mode handed on unchanged (0 default, 1 off, 2 songs, 3 albums),
// the transport calls and the playback state (0 stopped, 1 playing, 2 paused, 3 interrupted, 4 seeking
// forward, 5 seeking backward). Called on the main thread. Installed like other services; the default is
// a SoundMusicPlayer, which is heard through the sound server.
class MusicPlayer : public RefCounted<MusicPlayer> {
public:
    enum PlaybackState : int64_t { Stopped = 0, Playing = 1, Paused = 2, Interrupted = 3, SeekingForward = 4, SeekingBackward = 5 };

    virtual ~MusicPlayer() = default;

    virtual void setQueue(RefPtr<MediaQuery>) = 0;
    virtual void setQueue(RefPtr<MediaItemCollection>) = 0;
    virtual void setShuffleMode(int64_t) = 0;
    virtual int64_t shuffleMode() const = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual void stop() = 0;
    virtual void skipToNextItem() = 0;
    virtual void skipToPreviousItem() = 0;
    virtual void skipToBeginning() = 0;
    virtual int64_t playbackState() const = 0;
    // Null when the queue is empty or the player stands past its end.
    virtual RefPtr<MediaItem> nowPlayingItem() const = 0;

    static RefPtr<MusicPlayer> systemMusicPlayer();
    static void install(RefPtr<MusicPlayer>);
};

// A player that keeps the queue's items in order, the position moved by the transport calls, and the
// state, without sound output.
class QueueMusicPlayer : public MusicPlayer {
public:
    void setQueue(RefPtr<MediaQuery>) override;
    void setQueue(RefPtr<MediaItemCollection>) override;
    void setShuffleMode(int64_t mode) override { m_shuffleMode = mode; }
    int64_t shuffleMode() const override { return m_shuffleMode; }
    void play() override;
    void pause() override;
    void stop() override;
    void skipToNextItem() override;
    void skipToPreviousItem() override;
    void skipToBeginning() override;
    int64_t playbackState() const override { return m_state; }
    RefPtr<MediaItem> nowPlayingItem() const override;

    const std::vector<RefPtr<MediaItem>>& queue() const { return m_queue; }

private:
    std::vector<RefPtr<MediaItem>> m_queue;
    size_t m_position { 0 };
    int64_t m_shuffleMode { 0 };
    int64_t m_state { Stopped };
};

} // namespace Orvex
