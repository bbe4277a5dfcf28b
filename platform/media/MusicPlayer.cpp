/*
 * Holds the process's player and implements a queue player that tracks only position and state.
 * The position runs from 0 to the queue's size, where the size means past the end: there is no
 * current item and play does nothing. Setting a queue rewinds but leaves the state alone, which
 * SoundMusicPlayer uses to go on playing with the new queue.
 */
#include "media/MusicPlayer.h"

#include "core/InstalledInstance.h"
#include "media/SoundMusicPlayer.h"

namespace Orvex {

namespace {

constinit InstalledInstance<MusicPlayer, SoundMusicPlayer> installedMusicPlayer;

} // namespace

RefPtr<MusicPlayer> MusicPlayer::systemMusicPlayer()
{
    return installedMusicPlayer.get();
}

void MusicPlayer::install(RefPtr<MusicPlayer> player)
{
    installedMusicPlayer.install(std::move(player));
}

void QueueMusicPlayer::setQueue(RefPtr<MediaQuery> query)
{
    m_queue.clear();
    m_position = 0;
    if (!query)
        return;
    auto items = query->items();
    for (const Value& item : items->items()) {
        if (auto* mediaItem = item.as<MediaItem>())
            m_queue.push_back(mediaItem);
    }
}

void QueueMusicPlayer::setQueue(RefPtr<MediaItemCollection> collection)
{
    m_queue = collection ? collection->itemList() : std::vector<RefPtr<MediaItem>> {};
    m_position = 0;
}

void QueueMusicPlayer::play()
{
    if (m_position < m_queue.size())
        m_state = Playing;
}

void QueueMusicPlayer::pause()
{
    if (m_state == Playing)
        m_state = Paused;
}

void QueueMusicPlayer::stop()
{
    m_state = Stopped;
    m_position = 0;
}

void QueueMusicPlayer::skipToNextItem()
{
    if (m_position < m_queue.size())
        ++m_position;
    // Passing the last item stops the player; going back afterwards moves to that item but does
    // not restart it.
    if (m_position >= m_queue.size())
        m_state = Stopped;
}

void QueueMusicPlayer::skipToPreviousItem()
{
    if (m_position > 0)
        --m_position;
}

// No offset within a song is kept here, so there is nothing to rewind.
void QueueMusicPlayer::skipToBeginning()
{
}

RefPtr<MediaItem> QueueMusicPlayer::nowPlayingItem() const
{
    return m_position < m_queue.size() ? m_queue[m_position] : nullptr;
}

} // namespace Orvex
