#pragma once

#include "media/MediaItemCollection.h"

namespace Orvex {

// A playlist ("MPMediaPlaylist"): an M3U file of the music folder.
class MediaPlaylist final : public MediaItemCollection {
    ORVEX_OBJECT(MediaPlaylist, MediaItemCollection)
public:
    static RefPtr<MediaPlaylist> create(
        const String& name, uint64_t persistentID, std::vector<RefPtr<MediaItem>> items);
    MediaPlaylist() = default;

    const String& name() const { return m_name; }
    uint64_t playlistPersistentID() const { return m_persistentID; }
    // The same playlist with fewer items (those a query's predicates keep).
    RefPtr<MediaPlaylist> withItems(std::vector<RefPtr<MediaItem>>) const;

    Value valueForProperty(const String& property) const override;

private:
    String m_name;
};

} // namespace Orvex
