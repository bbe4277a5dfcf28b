#pragma once

#include "media/MediaItem.h"
#include "runtime/Array.h"
#include <vector>

namespace Orvex {

// Items that belong together under a grouping ("MPMediaItemCollection"): an album, an artist's
// items, a genre... Its persistent ID is the grouping's (the album's for an album); a collection of
// the title grouping holds one item and has the item's.
class MediaItemCollection : public Object {
    ORVEX_OBJECT(MediaItemCollection, Object)
public:
    static RefPtr<MediaItemCollection> create(
        std::vector<RefPtr<MediaItem>> items, MediaGrouping, uint64_t persistentID);
    MediaItemCollection() = default;

    const std::vector<RefPtr<MediaItem>>& itemList() const { return m_items; }
    RefPtr<Array> items() const;
    // The first item.
    RefPtr<MediaItem> representativeItem() const { return m_items.empty() ? nullptr : m_items.front(); }
    int64_t count() const { return static_cast<int64_t>(m_items.size()); }
    // The union of the items' media types.
    uint32_t mediaTypes() const;
    MediaGrouping grouping() const { return m_grouping; }
    uint64_t persistentID() const { return m_persistentID; }

    // The collection's own properties ("persistentID", "name" and "playlistPersistentID" for
    // playlists), else the representative item's.
    virtual Value valueForProperty(const String& property) const;

    String description() const override;

protected:
    std::vector<RefPtr<MediaItem>> m_items;
    MediaGrouping m_grouping { MediaGrouping::Title };
    uint64_t m_persistentID { 0 };
};

} // namespace Orvex
