#pragma once

#include "model/KPSerializable.h"
#include "runtime/Object.h"

namespace Orvex {
class Array;
class Dictionary;
class MediaItemCollection;
class MediaQuery;
} // namespace Orvex

// A stored description of a media-library query: what to list (`mediaQueryType`: 0 albums, 1 artists,
// 2 songs, 3 playlists, 4 podcasts, 5 audiobooks, 6 compilations, 7 composers, 8 genres; songs for any
// other value) and the property values to match (`filter`: keys "albumTitle", "artist", "albumArtist",
// "genre", "composer", or "mediaTitle" for the title of the listed things), equal to the value or
// containing it (`exactMatch`). Plain data: the platform query, its items and collections are made
// anew at every read.
//
// Stored as "$class$", "mediaQueryType", "filter" (left out when there is none) and "exactMatch".
class KPMediaQuery final : public Orvex::Object, public KPSerializable {
    ORVEX_OBJECT(KPMediaQuery, Orvex::Object)
public:
    KPMediaQuery() = default;

    int64_t mediaQueryType() const { return m_mediaQueryType; }
    void setMediaQueryType(int64_t type) { m_mediaQueryType = type; }
    const Orvex::RefPtr<Orvex::Dictionary>& filter() const { return m_filter; }
    void setFilter(Orvex::RefPtr<Orvex::Dictionary> filter) { m_filter = std::move(filter); }
    bool exactMatch() const { return m_exactMatch; }
    void setExactMatch(bool exactMatch) { m_exactMatch = exactMatch; }

    // The platform query of the type over the default library, every filter entry a predicate that
    // must hold.
    Orvex::RefPtr<Orvex::MediaQuery> mediaQuery() const;
    // The query's items, each in a media-item holder, in the query's order.
    Orvex::RefPtr<Orvex::Array> items() const;
    // The query's collections, each in a collection holder with its title and the query's grouping.
    Orvex::RefPtr<Orvex::Array> collections() const;
    // The title of each collection, the empty text where there is none.
    Orvex::RefPtr<Orvex::Array> collectionTitles() const;
    // The title that the type gives a collection: its representative item's album title, artist,
    // composer or genre, the playlist's name, or the item's title.
    Orvex::String titleForCollection(const Orvex::MediaItemCollection*) const;

    Orvex::RefPtr<Orvex::Dictionary> store(const Orvex::Value& context) const override;
    // Shares the filter dictionary with the original.
    Orvex::RefPtr<Orvex::Object> clone() const override;

private:
    int64_t m_mediaQueryType { 0 };
    Orvex::RefPtr<Orvex::Dictionary> m_filter;
    bool m_exactMatch { false };
};
