/*
 * Makes library items from their tags and answers questions about them by property name or by
 * grouping. create() derives one ID per grouping text through persistentIDFor() and stores it
 * beside the fields, so that items with the same album, artist or genre can be brought together by
 * comparing numbers. The item's own ID is not computed here: it has to arrive in the fields, and
 * equality rests on it.
 */
#include "media/MediaItem.h"

#include "runtime/ClassBuilder.h"

namespace Orvex {

// These names are the keys that valueForProperty() looks up, so renaming one changes what callers
// can ask for.
ORVEX_DEFINE_CLASS_NAMED(
    MediaItem, "MPMediaItem", b.property<&MediaItem::persistentID>("persistentID");
    b.property<&MediaItem::title>("title"); b.property<&MediaItem::albumTitle>("albumTitle");
    b.property<&MediaItem::albumArtist>("albumArtist"); b.property<&MediaItem::artist>("artist");
    b.property<&MediaItem::podcastTitle>("podcastTitle"); b.property<&MediaItem::composer>("composer");
    b.property<&MediaItem::genre>("genre"); b.property<&MediaItem::comments>("comments");
    b.property<&MediaItem::isCompilation>("compilation"); b.property<&MediaItem::lyrics>("lyrics");
    b.property<&MediaItem::rating>("rating"); b.property<&MediaItem::mediaType>("mediaType");
    b.property<&MediaItem::releaseDate>("releaseDate"); b.property<&MediaItem::lastPlayedDate>("lastPlayedDate");
    b.property<&MediaItem::playbackDuration>("playbackDuration");
    b.property<&MediaItem::albumTrackNumber>("albumTrackNumber"); b.property<&MediaItem::discNumber>("discNumber");
    b.property<&MediaItem::assetPath>("assetPath"); b.property<&MediaItem::assetURL>("assetURL");
    b.property<&MediaItem::artwork>("artwork"); b.property<&MediaItem::albumPersistentID>("albumPersistentID");
    b.property<&MediaItem::artistPersistentID>("artistPersistentID");
    b.property<&MediaItem::albumArtistPersistentID>("albumArtistPersistentID");
    b.property<&MediaItem::composerPersistentID>("composerPersistentID");
    b.property<&MediaItem::genrePersistentID>("genrePersistentID");
    b.property<&MediaItem::podcastPersistentID>("podcastPersistentID"))

uint64_t MediaItem::persistentIDFor(const String& kind, const String& text)
{
    // 0 is kept for "no text", so items without a genre, for instance, get no genre hash.
    if (text.isEmpty())
        return 0;
    // FNV-1a over the kind and the text's UTF-16 units.
    uint64_t hash = 14695981039346656037ull;
    // Each UTF-16 unit goes in as two bytes, low one first, which makes the result independent of
    // the machine's byte order. Changing this order or the constants changes every ID.
    auto add = [&](char16_t unit) {
        hash ^= static_cast<uint8_t>(unit & 0xFF);
        hash *= 1099511628211ull;
        hash ^= static_cast<uint8_t>(unit >> 8);
        hash *= 1099511628211ull;
    };
    for (char16_t unit : kind.view())
        add(unit);
    // Separates kind from text, so that "ab" with "c" does not feed the same units as "a" with
    // "bc". The kind itself gives an artist and a composer of the same name different input.
    add(u'\n');
    for (char16_t unit : text.view())
        add(unit);
    // Clearing the top bit keeps the number positive as int64_t. A hash of 0 becomes 1, because 0
    // already means empty text.
    hash &= 0x7FFFFFFFFFFFFFFFull;
    return hash ? hash : 1;
}

RefPtr<MediaItem> MediaItem::create(Fields fields)
{
    auto item = make<MediaItem>();
    String albumArtist = fields.albumArtist.isEmpty() ? fields.artist : fields.albumArtist;
    // The artist in the key keeps albums of the same title by different artists apart. A
    // compilation leaves it out, so its tracks share one album ID despite their different artists.
    // Lower-casing makes "Hits" and "HITS" one album.
    item->m_albumPersistentID = fields.albumTitle.isEmpty()
        ? 0
        : persistentIDFor("album",
            (fields.isCompilation ? String() : albumArtist.lowercased()) + "\n" + fields.albumTitle.lowercased());
    item->m_artistPersistentID = persistentIDFor("artist", fields.artist.lowercased());
    item->m_albumArtistPersistentID = persistentIDFor("albumArtist", albumArtist.lowercased());
    item->m_composerPersistentID = persistentIDFor("composer", fields.composer.lowercased());
    item->m_genrePersistentID = persistentIDFor("genre", fields.genre.lowercased());
    item->m_podcastPersistentID = persistentIDFor("podcast", fields.podcastTitle.lowercased());
    // The move has to come last, since the lines above still read the fields.
    item->m_fields = std::move(fields);
    return item;
}

// Goes through the class's property table, so it sees the properties registered above.
// "isCompilation" is accepted as another name for "compilation". Empty strings come back as nil,
// but numbers do not: a rating of 0 is answered as 0.
Value MediaItem::valueForProperty(const String& property) const
{
    const PropertyInfo* info
        = staticClass().findProperty(property == "isCompilation" ? String("compilation") : property);
    if (!info)
        return {};
    Value value = info->getter(Value(const_cast<MediaItem*>(this)));
    if (value.isString() && value.string().isEmpty())
        return {};
    return value;
}

RefPtr<URL> MediaItem::assetURL() const
{
    return m_fields.assetPath.isEmpty() ? nullptr : URL::fileURLWithPath(m_fields.assetPath, false);
}

uint64_t MediaItem::persistentIDForGrouping(MediaGrouping grouping) const
{
    switch (grouping) {
    case MediaGrouping::Album:
        return m_albumPersistentID;
    case MediaGrouping::Artist:
        return m_artistPersistentID;
    case MediaGrouping::AlbumArtist:
        return m_albumArtistPersistentID;
    case MediaGrouping::Composer:
        return m_composerPersistentID;
    case MediaGrouping::Genre:
        return m_genrePersistentID;
    case MediaGrouping::PodcastTitle:
        return m_podcastPersistentID;
    // These groupings have no derived ID; the item's own one is used, which puts each file in a
    // group of its own.
    case MediaGrouping::Title:
    case MediaGrouping::Playlist:
        break;
    }
    return m_fields.persistentID;
}

// Gives the text in the case the tags use, although the IDs ignore case. The fallback from album
// artist to artist has to match the one in create(), or ID and text would disagree.
String MediaItem::textForGrouping(MediaGrouping grouping) const
{
    switch (grouping) {
    case MediaGrouping::Album:
        return m_fields.albumTitle;
    case MediaGrouping::Artist:
        return m_fields.artist;
    case MediaGrouping::AlbumArtist:
        return m_fields.albumArtist.isEmpty() ? m_fields.artist : m_fields.albumArtist;
    case MediaGrouping::Composer:
        return m_fields.composer;
    case MediaGrouping::Genre:
        return m_fields.genre;
    case MediaGrouping::PodcastTitle:
        return m_fields.podcastTitle;
    case MediaGrouping::Title:
    case MediaGrouping::Playlist:
        break;
    }
    return m_fields.title;
}

// The class is checked before the cast. hash() returns the same ID that is compared here, so equal
// items have equal hashes.
bool MediaItem::isEqual(const Object& other) const
{
    if (this == &other)
        return true;
    return other.isMemberOf(staticClass())
        && static_cast<const MediaItem&>(other).m_fields.persistentID == m_fields.persistentID;
}

String MediaItem::description() const
{
    return "<MPMediaItem " + String::number(static_cast<int64_t>(persistentID())) + ": " + title() + ">";
}

} // namespace Orvex
