/*
 * Answers queries by reading the library anew, then filtering, grouping and sorting what it holds.
 * The factory methods only preset a grouping and predicates; collectionList does the work, and
 * itemList, items and collections reshape its result. Predicates fall into two kinds, on playlists
 * and on items, and each matching function passes over the other kind, so the same list can be
 * handed to both. No result is kept, so two calls may differ when files change between them.
 */
#include "media/MediaQuery.h"

#include "runtime/ClassBuilder.h"
#include <algorithm>
#include <map>
#include <set>
#include <tuple>

namespace Orvex {

ORVEX_DEFINE_CLASS_NAMED(MediaQuery, "MPMediaQuery", b.property<&MediaQuery::items>("items");
                         b.property<&MediaQuery::collections>("collections"))

namespace {

using PropertyPredicate = MediaPropertyPredicate;

bool isPlaylistProperty(const String& property)
{
    return property == "name" || property == "playlistPersistentID";
}

PropertyPredicate typePredicate(MediaType type)
{
    return { "mediaType", Value(static_cast<int64_t>(type)), PropertyPredicate::Comparison::EqualTo };
}

// The order of the tests matters: media type first, then missing values, numbers and text, chosen
// by the type of the actual value rather than the wanted one.
bool matchesValue(const Value& actual, const PropertyPredicate& predicate)
{
    const Value& wanted = predicate.value;
    // Shared bits count, whatever the comparison: a wanted mask of 5 matches an item with 4, not
    // one with 2.
    if (predicate.property == "mediaType")
        return actual.isNumber() && (actual.longLongValue() & wanted.longLongValue()) != 0;
    // A missing property equals only nil or an empty text, and contains nothing.
    if (actual.isNil() || actual.isNull())
        return predicate.comparison == PropertyPredicate::Comparison::EqualTo && (wanted.isNil() || wanted.string().isEmpty());
    String wantedText = wanted.isString() ? wanted.string() : wanted.description();
    if (actual.isNumber()) {
        if (predicate.comparison == PropertyPredicate::Comparison::Contains)
            return actual.description().contains(wantedText);
        // A number asked for as text is compared in its printed form: " 42 " is trimmed and equals
        // 42.
        if (wanted.isString())
            return actual.description() == wantedText.trimmed();
        return wanted.isNumber() && actual.longLongValue() == wanted.longLongValue();
    }
    String text = actual.isString() ? actual.string() : actual.description();
    // An empty search text finds nothing here rather than everything. "abb" is found in "ABBA",
    // yet "abba" does not equal it.
    if (predicate.comparison == PropertyPredicate::Comparison::Contains)
        return !wantedText.isEmpty() && text.lowercased().contains(wantedText.lowercased());
    return text == wantedText;
}

// True when no predicate concerns items, so a query on playlist names alone rejects no item here.
bool itemMatches(const MediaItem& item, const std::vector<PropertyPredicate>& predicates)
{
    for (const auto& predicate : predicates) {
        if (!isPlaylistProperty(predicate.property)
            && !matchesValue(item.valueForProperty(predicate.property), predicate))
            return false;
    }
    return true;
}

// The counterpart for playlists: predicates on items are left to itemMatches.
bool playlistMatches(const MediaPlaylist& playlist, const std::vector<PropertyPredicate>& predicates)
{
    for (const auto& predicate : predicates) {
        if (isPlaylistProperty(predicate.property)
            && !matchesValue(playlist.valueForProperty(predicate.property), predicate))
            return false;
    }
    return true;
}

String sortKey(const String& text)
{
    return text.lowercased();
}

// Album order within a collection: album, disc, track, title.
bool albumOrder(const RefPtr<MediaItem>& a, const RefPtr<MediaItem>& b)
{
    auto key = [](const MediaItem& item) {
        // The persistent ID comes last to settle ties, since std::sort may leave equal items in
        // either order. Disc goes before track: disc 1 track 12 precedes disc 2 track 1.
        return std::make_tuple(sortKey(item.albumTitle()), item.discNumber(), item.albumTrackNumber(),
            sortKey(item.title()), item.persistentID());
    };
    return key(*a) < key(*b);
}

} // namespace

MediaQuery::MediaQuery() : m_library(MediaLibrary::defaultLibrary())
{
}

RefPtr<MediaQuery> MediaQuery::make(
    RefPtr<MediaLibrary> library, MediaGrouping grouping, std::vector<PropertyPredicate> predicates)
{
    // Qualified because the class's own make hides the free function. The constructor has already
    // set the default library, which a null argument leaves in place.
    auto query = Orvex::make<MediaQuery>();
    if (library)
        query->m_library = std::move(library);
    query->m_grouping = grouping;
    query->m_predicates = std::move(predicates);
    return query;
}

RefPtr<MediaQuery> MediaQuery::create(RefPtr<MediaLibrary> library)
{
    return make(std::move(library), MediaGrouping::Title, {});
}

RefPtr<MediaQuery> MediaQuery::albumsQuery(RefPtr<MediaLibrary> library)
{
    return make(std::move(library), MediaGrouping::Album, { typePredicate(MediaType::Music) });
}

RefPtr<MediaQuery> MediaQuery::artistsQuery(RefPtr<MediaLibrary> library)
{
    return make(std::move(library), MediaGrouping::Artist, { typePredicate(MediaType::Music) });
}

RefPtr<MediaQuery> MediaQuery::songsQuery(RefPtr<MediaLibrary> library)
{
    return make(std::move(library), MediaGrouping::Title, { typePredicate(MediaType::Music) });
}

RefPtr<MediaQuery> MediaQuery::playlistsQuery(RefPtr<MediaLibrary> library)
{
    return make(std::move(library), MediaGrouping::Playlist, {});
}

RefPtr<MediaQuery> MediaQuery::podcastsQuery(RefPtr<MediaLibrary> library)
{
    return make(std::move(library), MediaGrouping::PodcastTitle, { typePredicate(MediaType::Podcast) });
}

RefPtr<MediaQuery> MediaQuery::audiobooksQuery(RefPtr<MediaLibrary> library)
{
    return make(std::move(library), MediaGrouping::Title, { typePredicate(MediaType::AudioBook) });
}

RefPtr<MediaQuery> MediaQuery::compilationsQuery(RefPtr<MediaLibrary> library)
{
    return make(std::move(library), MediaGrouping::Album,
        { typePredicate(MediaType::Music), { "isCompilation", Value(true), PropertyPredicate::Comparison::EqualTo } });
}

// Asks for AnyAudio where the artist and genre queries ask for Music.
RefPtr<MediaQuery> MediaQuery::composersQuery(RefPtr<MediaLibrary> library)
{
    return make(std::move(library), MediaGrouping::Composer, { typePredicate(MediaType::AnyAudio) });
}

RefPtr<MediaQuery> MediaQuery::genresQuery(RefPtr<MediaLibrary> library)
{
    return make(std::move(library), MediaGrouping::Genre, { typePredicate(MediaType::Music) });
}

std::vector<RefPtr<MediaItemCollection>> MediaQuery::collectionList() const
{
    auto contents = m_library->contents();
    bool hasPlaylistPredicate
        = std::any_of(m_predicates.begin(), m_predicates.end(), [](auto& p) { return isPlaylistProperty(p.property); });
    std::vector<RefPtr<MediaItemCollection>> result;

    if (m_grouping == MediaGrouping::Playlist) {
        // Tells a playlist that item predicates have emptied, which is left out, from one that was
        // empty to begin with, which stays when only playlist predicates apply.
        bool hasItemPredicate = std::any_of(
            m_predicates.begin(), m_predicates.end(), [](auto& p) { return !isPlaylistProperty(p.property); });
        for (const auto& playlist : contents.playlists) {
            if (!playlistMatches(*playlist, m_predicates))
                continue;
            std::vector<RefPtr<MediaItem>> kept;
            for (const auto& item : playlist->itemList()) {
                if (itemMatches(*item, m_predicates))
                    kept.push_back(item);
            }
            if (hasItemPredicate && kept.empty())
                continue;
            result.push_back(playlist->withItems(std::move(kept)));
        }
        return result;
    }

    std::vector<RefPtr<MediaItem>> items;
    // IDs of the items in at least one matching playlist. Under the other groupings a playlist
    // predicate narrows the library's items to these, and an item in two playlists still comes
    // once.
    std::set<uint64_t> inPlaylists;
    if (hasPlaylistPredicate) {
        for (const auto& playlist : contents.playlists) {
            if (playlistMatches(*playlist, m_predicates)) {
                for (const auto& item : playlist->itemList())
                    inPlaylists.insert(item->persistentID());
            }
        }
    }
    for (const auto& item : contents.items) {
        if (itemMatches(*item, m_predicates) && (!hasPlaylistPredicate || inPlaylists.count(item->persistentID())))
            items.push_back(item);
    }

    // Grouped by ID rather than by text, so two albums with the same title but different IDs stay
    // apart.
    std::map<uint64_t, std::vector<RefPtr<MediaItem>>> groups;
    for (const auto& item : items)
        groups[item->persistentIDForGrouping(m_grouping)].push_back(item);
    for (auto& [persistentID, members] : groups) {
        // Sorted before the collection is made, because its first item becomes the representative,
        // whose text places the collection below.
        std::sort(members.begin(), members.end(), albumOrder);
        result.push_back(MediaItemCollection::create(std::move(members), m_grouping, persistentID));
    }
    MediaGrouping grouping = m_grouping;
    // False sorts before true, so the titles "Zebra", "" and "abba" come out as "abba", "Zebra",
    // "". A group has at least one member, so the representative item exists.
    std::stable_sort(result.begin(), result.end(), [grouping](auto& a, auto& b) {
        auto key = [grouping](const MediaItemCollection& collection) {
            String text = collection.representativeItem()->textForGrouping(grouping);
            // Collections without a text (no album, no artist) come last.
            return std::make_tuple(text.isEmpty(), sortKey(text), collection.persistentID());
        };
        return key(*a) < key(*b);
    });
    return result;
}

std::vector<RefPtr<MediaItem>> MediaQuery::itemList() const
{
    // Under the playlist grouping an item comes once for each place it has in the playlists, so
    // duplicates are possible.
    std::vector<RefPtr<MediaItem>> items;
    for (const auto& collection : collectionList()) {
        for (const auto& item : collection->itemList())
            items.push_back(item);
    }
    return items;
}

RefPtr<Array> MediaQuery::items() const
{
    auto array = Array::create(false);
    for (const auto& item : itemList())
        array->mutableItems().emplace_back(item);
    return array;
}

RefPtr<Array> MediaQuery::collections() const
{
    // Runs the whole query again, independently of items().
    auto array = Array::create(false);
    for (const auto& collection : collectionList())
        array->mutableItems().emplace_back(collection);
    return array;
}

} // namespace Orvex
