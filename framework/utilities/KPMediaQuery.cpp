/*
 * Turns a stored type, filter and match mode into a platform query, and lists what that query
 * finds. mediaQuery() picks the query for the type and adds the filter entries as predicates;
 * items(), collections() and collectionTitles() each build such a query and run it through
 * collectionsOf(), which answers an empty list when the library raises. titleForCollection()
 * supplies the titles for both collection lists. No results are kept between calls, so a changed
 * type or filter takes effect at the next read.
 */
#include "utilities/KPMediaQuery.h"

#include "media/MediaQuery.h"
#include "runtime/Array.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Dictionary.h"
#include "runtime/Log.h"
#include "utilities/KPMediaItemCollectionValueHolder.h"
#include "utilities/KPMediaItemValueHolder.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(
    KPMediaQuery, b.property<&KPMediaQuery::mediaQueryType, &KPMediaQuery::setMediaQueryType>("mediaQueryType");
    b.property<&KPMediaQuery::filter, &KPMediaQuery::setFilter>("filter");
    b.property<&KPMediaQuery::exactMatch, &KPMediaQuery::setExactMatch>("exactMatch");
    b.property<&KPMediaQuery::items>("items"); b.property<&KPMediaQuery::collections>("collections");
    b.property<&KPMediaQuery::collectionTitles>("collectionTitles"); b.conforms(KPSerializableProtocols::serializable))

namespace {

// These numbers are written to records as "mediaQueryType", so their order is part of the stored
// format: inserting a name in the middle would change what existing records list.
enum QueryType : int64_t {
    Albums = 0,
    Artists,
    Songs,
    Playlists,
    Podcasts,
    Audiobooks,
    Compilations,
    Composers,
    Genres,
};

// Songs has no case of its own: 2 and an unknown number such as 42 both reach the default.
RefPtr<MediaQuery> platformQuery(int64_t type)
{
    switch (type) {
    case Albums:
        return MediaQuery::albumsQuery();
    case Artists:
        return MediaQuery::artistsQuery();
    case Playlists:
        return MediaQuery::playlistsQuery();
    case Podcasts:
        return MediaQuery::podcastsQuery();
    case Audiobooks:
        return MediaQuery::audiobooksQuery();
    case Compilations:
        return MediaQuery::compilationsQuery();
    case Composers:
        return MediaQuery::composersQuery();
    case Genres:
        return MediaQuery::genresQuery();
    default:
        return MediaQuery::songsQuery();
    }
}

// Collections of the library, or none when it raised.
std::vector<RefPtr<MediaItemCollection>> collectionsOf(const MediaQuery& query)
{
    try {
        return query.collectionList();
    } catch (const Exception& exception) {
        Log::exception(exception);
    } catch (const std::exception& exception) {
        Log::exception(exception);
    }
    return {};
}

} // namespace

RefPtr<MediaQuery> KPMediaQuery::mediaQuery() const
{
    RefPtr<MediaQuery> query = platformQuery(m_mediaQueryType);
    if (!m_filter)
        return query;
    auto comparison
        = m_exactMatch ? MediaPropertyPredicate::Comparison::EqualTo : MediaPropertyPredicate::Comparison::Contains;
    for (const auto& [key, value] : *m_filter) {
        String property = key.isString() ? key.string() : key.description();
        // "mediaTitle" is this class's own key and is translated before it reaches the platform:
        // for type 3 it becomes "name", for type 2 "title". Other keys pass through unchanged.
        if (property == "mediaTitle")
            property = m_mediaQueryType == Playlists ? "name" : "title";
        query->addFilterPredicate({ property, value, comparison });
    }
    return query;
}

RefPtr<Array> KPMediaQuery::items() const
{
    auto array = Array::create(false);
    // Items are gathered collection by collection, without removing duplicates: an item that is in
    // two of the listed playlists gets two holders.
    for (const auto& collection : collectionsOf(*mediaQuery())) {
        for (const auto& item : collection->itemList())
            array->mutableItems().emplace_back(KPMediaItemValueHolder::holderWithMediaItem(item));
    }
    return array;
}

RefPtr<Array> KPMediaQuery::collections() const
{
    RefPtr<MediaQuery> query = mediaQuery();
    // The grouping comes from the same query that lists the collections, so each holder records
    // the grouping under which its persistent ID can be found again. A new holder starts with
    // grouping 0, which would fit only title queries.
    auto grouping = static_cast<int64_t>(query->groupingType());
    auto array = Array::create(false);
    for (const auto& collection : collectionsOf(*query)) {
        auto holder = KPMediaItemCollectionValueHolder::holderWithMediaItemCollection(collection);
        // Set here so that the title follows the query type; left unset, the holder would work one
        // out by its own rules.
        holder->setTitle(titleForCollection(collection.get()));
        holder->setMediaGrouping(grouping);
        array->mutableItems().emplace_back(std::move(holder));
    }
    return array;
}

RefPtr<Array> KPMediaQuery::collectionTitles() const
{
    auto array = Array::create(false);
    for (const auto& collection : collectionsOf(*mediaQuery())) {
        String title = titleForCollection(collection.get());
        // A collection without a title still adds an entry, so the array has one text per listed
        // collection.
        array->mutableItems().emplace_back(title.isEmpty() ? String::empty() : title);
    }
    return array;
}

String KPMediaQuery::titleForCollection(const MediaItemCollection* collection) const
{
    if (!collection)
        return {};
    // A playlist is answered from its own "name" before any item is consulted, since an item's
    // title would name one entry and not the list. A name that is not text gives null.
    if (m_mediaQueryType == Playlists) {
        Value name = collection->valueForProperty("name");
        return name.isString() ? name.string() : String();
    }
    RefPtr<MediaItem> item = collection->representativeItem();
    if (!item)
        return {};
    // Songs, podcasts, audiobooks, compilations and unknown types share the default, the item's
    // own title.
    switch (m_mediaQueryType) {
    case Albums:
        return item->albumTitle();
    case Artists:
        return item->artist();
    case Composers:
        return item->composer();
    case Genres:
        return item->genre();
    default:
        return item->title();
    }
}

RefPtr<Dictionary> KPMediaQuery::store(const Value&) const
{
    auto record = Dictionary::create();
    record->set("$class$", className());
    record->set("mediaQueryType", Value(static_cast<int32_t>(m_mediaQueryType)));
    if (m_filter)
        record->set("filter", Value(m_filter));
    record->set("exactMatch", Value(m_exactMatch));
    return record;
}

RefPtr<Object> KPMediaQuery::clone() const
{
    auto copy = make<KPMediaQuery>();
    copy->m_mediaQueryType = m_mediaQueryType;
    // Only the reference is copied: a change inside the dictionary shows in both queries, while
    // setFilter() on one leaves the other alone.
    copy->m_filter = m_filter;
    copy->m_exactMatch = m_exactMatch;
    return copy;
}
