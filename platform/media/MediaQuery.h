#pragma once

#include "media/MediaLibrary.h"
#include "runtime/Array.h"
#include <vector>

namespace Orvex {

// A condition on a property of items ("title", "albumTitle", "artist", "albumArtist", "genre",
// "composer", "podcastTitle", "persistentID", "albumPersistentID", ..., "mediaType", "isCompilation")
// or of playlists ("name", "playlistPersistentID"). Texts compare by code units when equal is asked
// for and without case for "contains"; numbers by value; "mediaType" matches an item that has any of
// the value's type bits.
struct MediaPropertyPredicate {
    enum class Comparison : int32_t { EqualTo = 0, Contains = 1 };
    String property;
    Value value;
    Comparison comparison { Comparison::EqualTo };
};

// A query of the media library ("MPMediaQuery"): the items that meet every predicate, and their
// collections under the grouping. The kinds of query start with the platform's predicates and
// grouping: albums, artists, songs, composers and genres list music; compilations music marked as
// compilation; podcasts and audiobooks their media type; playlists the playlists. Items come in
// their collections' order; collections ordered by their title without case (the grouping's text:
// album title, artist, ...; the playlist files' order for playlists).
class MediaQuery final : public Object {
    ORVEX_OBJECT(MediaQuery, Object)
public:
    // Every item of the library, grouped by title.
    static RefPtr<MediaQuery> create(RefPtr<MediaLibrary> = nullptr);
    static RefPtr<MediaQuery> albumsQuery(RefPtr<MediaLibrary> = nullptr);
    static RefPtr<MediaQuery> artistsQuery(RefPtr<MediaLibrary> = nullptr);
    static RefPtr<MediaQuery> songsQuery(RefPtr<MediaLibrary> = nullptr);
    static RefPtr<MediaQuery> playlistsQuery(RefPtr<MediaLibrary> = nullptr);
    static RefPtr<MediaQuery> podcastsQuery(RefPtr<MediaLibrary> = nullptr);
    static RefPtr<MediaQuery> audiobooksQuery(RefPtr<MediaLibrary> = nullptr);
    static RefPtr<MediaQuery> compilationsQuery(RefPtr<MediaLibrary> = nullptr);
    static RefPtr<MediaQuery> composersQuery(RefPtr<MediaLibrary> = nullptr);
    static RefPtr<MediaQuery> genresQuery(RefPtr<MediaLibrary> = nullptr);

    // The plain initialiser queries the default library.
    MediaQuery();

    const std::vector<MediaPropertyPredicate>& filterPredicates() const { return m_predicates; }
    void setFilterPredicates(std::vector<MediaPropertyPredicate> predicates) { m_predicates = std::move(predicates); }
    void addFilterPredicate(MediaPropertyPredicate predicate) { m_predicates.push_back(std::move(predicate)); }
    MediaGrouping groupingType() const { return m_grouping; }
    void setGroupingType(MediaGrouping grouping) { m_grouping = grouping; }

    // Read from the library at every call.
    std::vector<RefPtr<MediaItem>> itemList() const;
    std::vector<RefPtr<MediaItemCollection>> collectionList() const;
    RefPtr<Array> items() const;
    RefPtr<Array> collections() const;

private:
    static RefPtr<MediaQuery> make(RefPtr<MediaLibrary>, MediaGrouping, std::vector<MediaPropertyPredicate>);

    RefPtr<MediaLibrary> m_library;
    std::vector<MediaPropertyPredicate> m_predicates;
    MediaGrouping m_grouping { MediaGrouping::Title };
};

} // namespace Orvex
