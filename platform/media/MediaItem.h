#pragma once

#include "media/MediaItemArtwork.h"
#include "net/URL.h"
#include <cstdint>
#include <optional>

namespace Orvex {

// The platform's media types (a bit set).
enum class MediaType : uint32_t { Music = 1, Podcast = 2, AudioBook = 4, AnyAudio = 0xFF };

// The platform's groupings of items into collections.
enum class MediaGrouping : int32_t { Title = 0, Album, Artist, AlbumArtist, Composer, Genre, Playlist, PodcastTitle };

// One audio file of the media library ("MPMediaItem"), with what its tags say. Persistent IDs are
// stable across scans and processes: hashes of the file's path below the music folder (the item)
// or of the lower-cased text (album, artist, ...; 0 when the text is empty), kept below 2^63 so that
// they are positive numbers everywhere.
class MediaItem final : public Object {
    ORVEX_OBJECT(MediaItem, Object)
public:
    MediaItem() = default;

    struct Fields {
        uint64_t persistentID { 0 };
        String title;
        String albumTitle;
        String artist;
        String albumArtist;
        String composer;
        String genre;
        String podcastTitle;
        String comments;
        String lyrics;
        bool isCompilation { false };
        int32_t rating { 0 };
        MediaType mediaType { MediaType::Music };
        std::optional<Date> releaseDate;
        double playbackDuration { 0 };
        int32_t albumTrackNumber { 0 };
        int32_t discNumber { 0 };
        // The file's path.
        String assetPath;
        RefPtr<MediaItemArtwork> artwork;
    };
    static RefPtr<MediaItem> create(Fields);
    const Fields& fields() const { return m_fields; }

    uint64_t persistentID() const { return m_fields.persistentID; }
    const String& title() const { return m_fields.title; }
    const String& albumTitle() const { return m_fields.albumTitle; }
    const String& artist() const { return m_fields.artist; }
    const String& albumArtist() const { return m_fields.albumArtist; }
    const String& composer() const { return m_fields.composer; }
    const String& genre() const { return m_fields.genre; }
    const String& podcastTitle() const { return m_fields.podcastTitle; }
    const String& comments() const { return m_fields.comments; }
    const String& lyrics() const { return m_fields.lyrics; }
    bool isCompilation() const { return m_fields.isCompilation; }
    int32_t rating() const { return m_fields.rating; }
    uint32_t mediaType() const { return static_cast<uint32_t>(m_fields.mediaType); }
    Value releaseDate() const { return m_fields.releaseDate ? Value(*m_fields.releaseDate) : Value(); }
    Value lastPlayedDate() const { return {}; }
    double playbackDuration() const { return m_fields.playbackDuration; }
    int32_t albumTrackNumber() const { return m_fields.albumTrackNumber; }
    int32_t discNumber() const { return m_fields.discNumber; }
    const String& assetPath() const { return m_fields.assetPath; }
    // A file URL of the file.
    RefPtr<URL> assetURL() const;
    const RefPtr<MediaItemArtwork>& artwork() const { return m_fields.artwork; }

    uint64_t albumPersistentID() const { return m_albumPersistentID; }
    uint64_t artistPersistentID() const { return m_artistPersistentID; }
    uint64_t albumArtistPersistentID() const { return m_albumArtistPersistentID; }
    uint64_t composerPersistentID() const { return m_composerPersistentID; }
    uint64_t genrePersistentID() const { return m_genrePersistentID; }
    uint64_t podcastPersistentID() const { return m_podcastPersistentID; }

    // The value of a property by the platform's name ("title", "albumPersistentID", "mediaType",
    // "isCompilation", ...), nil for an unknown name or an absent value.
    Value valueForProperty(const String& property) const;
    // The persistent ID and the text that group the item under a grouping.
    uint64_t persistentIDForGrouping(MediaGrouping) const;
    String textForGrouping(MediaGrouping) const;

    // Items are equal when they are the same file.
    bool isEqual(const Object&) const override;
    size_t hash() const override { return static_cast<size_t>(m_fields.persistentID); }
    String description() const override;

    // The stable 63-bit hash behind every persistent ID.
    static uint64_t persistentIDFor(const String& kind, const String& text);

private:
    Fields m_fields;
    uint64_t m_albumPersistentID { 0 };
    uint64_t m_artistPersistentID { 0 };
    uint64_t m_albumArtistPersistentID { 0 };
    uint64_t m_composerPersistentID { 0 };
    uint64_t m_genrePersistentID { 0 };
    uint64_t m_podcastPersistentID { 0 };
};

} // namespace Orvex
