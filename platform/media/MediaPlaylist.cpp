/*
 * Builds a playlist collection from a name, an ID and items, and answers property lookups. Its own
 * two properties are handled here and the others go to the base class. Filtering makes a new
 * object with the same name and ID and leaves the original untouched.
 */
#include "media/MediaPlaylist.h"

#include "runtime/ClassBuilder.h"

namespace Orvex {

ORVEX_DEFINE_CLASS_NAMED(MediaPlaylist, "MPMediaPlaylist", b.property<&MediaPlaylist::name>("name");
                         b.property<&MediaPlaylist::playlistPersistentID>("playlistPersistentID"))

RefPtr<MediaPlaylist> MediaPlaylist::create(
    const String& name, uint64_t persistentID, std::vector<RefPtr<MediaItem>> items)
{
    auto playlist = make<MediaPlaylist>();
    playlist->m_name = name;
    playlist->m_persistentID = persistentID;
    playlist->m_grouping = MediaGrouping::Playlist;
    playlist->m_items = std::move(items);
    return playlist;
}

RefPtr<MediaPlaylist> MediaPlaylist::withItems(std::vector<RefPtr<MediaItem>> items) const
{
    return create(m_name, m_persistentID, std::move(items));
}

Value MediaPlaylist::valueForProperty(const String& property) const
{
    if (property == "name")
        return m_name.isEmpty() ? Value() : Value(m_name);
    // The cast keeps the bits, so an ID with the top bit set reads as a negative number.
    if (property == "playlistPersistentID")
        return Value(static_cast<int64_t>(m_persistentID));
    return MediaItemCollection::valueForProperty(property);
}

} // namespace Orvex
