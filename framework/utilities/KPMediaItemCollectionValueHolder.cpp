/*
 * Holds a collection of media items by its persistent ID and a grouping, and fetches the
 * collection from the media library when it is first needed. value() is the centre: it returns the
 * collection kept by the base class or queries for it, correcting the grouping if another one
 * fits. The collection, title and description are all reached through it, so reading any of them
 * may run queries. The title and grouping are guarded by m_fieldsLock, which value() takes as well
 * through the grouping accessors; it must not be held while fetching.
 */
#include "utilities/KPMediaItemCollectionValueHolder.h"

#include "media/MediaQuery.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Dictionary.h"
#include "runtime/Format.h"
#include "runtime/Log.h"
#include <algorithm>
#include <map>
#include <set>

using namespace Orvex;

ORVEX_DEFINE_CLASS(
    KPMediaItemCollectionValueHolder,
    b.property<&KPMediaItemCollectionValueHolder::mediaItemCollection>("mediaItemCollection");
    b.property<&KPMediaItemCollectionValueHolder::mediaGrouping, &KPMediaItemCollectionValueHolder::setMediaGrouping>(
        "mediaGrouping");
    b.property<&KPMediaItemCollectionValueHolder::title, &KPMediaItemCollectionValueHolder::setTitle>("title");
    b.conforms(KPSerializableProtocols::serializable))

namespace {

// Wraps a bare collection and gives null for a value of another type.
RefPtr<KPValueHolder> holderForPlainCollection(const Value& value)
{
    if (auto* collection = value.as<MediaItemCollection>())
        return KPMediaItemCollectionValueHolder::holderWithMediaItemCollection(collection);
    return nullptr;
}

// The constant exists for its initializer, which registers the factory during static
// initialization, before any call has to ask for it.
const bool s_registeredPlainCollectionFactory = [] {
    KPValueHolder::registerPlainValueFactory("KPMediaItemCollectionValueHolder", &holderForPlainCollection);
    return true;
}();

// These bounds guard the cast in collection(): a grouping number may come from outside through the
// property and need not name an enumerator.
constexpr int64_t firstGrouping = static_cast<int64_t>(MediaGrouping::Title);
constexpr int64_t lastGrouping = static_cast<int64_t>(MediaGrouping::PodcastTitle);

// The property whose persistent ID names a collection of the grouping. A playlist is named by its own
// persistent ID: asking for an item with that ID would never find it again.
const char* persistentIDProperty(int64_t grouping)
{
    // The case numbers must agree with MediaGrouping, as collection() uses one number both for
    // this property and for the query's grouping. Number 2, for example, filters by
    // "artistPersistentID"; 0 and unknown numbers filter by the item's own ID.
    switch (grouping) {
    case 1:
        return "albumPersistentID";
    case 2:
        return "artistPersistentID";
    case 3:
        return "albumArtistPersistentID";
    case 4:
        return "composerPersistentID";
    case 5:
        return "genrePersistentID";
    case 6:
        return "playlistPersistentID";
    case 7:
        return "podcastPersistentID";
    default:
        return "persistentID";
    }
}

// An absent value gives a null text, which lets the title lookup move on to its next source.
String collectionText(const Value& value)
{
    if (value.isString())
        return value.string();
    return value ? value.description() : String();
}

// The values that the items have most often in common among their album, artist, composer, genre and
// podcast titles, joined by ", " in the order they first appear.
String commonValue(const MediaItemCollection& collection)
{
    // The map sorts by text, so the order of first appearance is kept separately.
    std::vector<String> order;
    std::map<String, int> counts;
    for (const auto& item : collection.itemList()) {
        // Counts a text once per item, so an album named after its artist does not weigh double.
        std::set<String> seen;
        for (const String* text :
            { &item->albumTitle(), &item->artist(), &item->composer(), &item->genre(), &item->podcastTitle() }) {
            if (text->isEmpty() || !seen.insert(*text).second)
                continue;
            // The count is 0 only at the first sight of a text, which is when it joins the order.
            if (!counts[*text]++)
                order.push_back(*text);
        }
    }
    int highest = 0;
    for (const auto& [text, count] : counts)
        highest = std::max(highest, count);
    if (!highest)
        return {};
    String joined;
    // Two items by "A" on albums "X" and "Y" give counts X 1, A 2, Y 1 and the result "A". If no
    // text is shared, all tie at 1 and are all joined: a single item with album "X" and artist "A"
    // gives "X, A".
    for (const auto& text : order) {
        if (counts[text] != highest)
            continue;
        joined = joined.isNull() ? text : joined + ", " + text;
    }
    return joined;
}

} // namespace

KPMediaItemCollectionValueHolder::KPMediaItemCollectionValueHolder(RefPtr<MediaItemCollection> collection)
{
    if (!collection)
        return;
    // The ID is read before the collection is moved away on the next line. With a null collection
    // the holder is left with neither.
    setValueID(Value(collection->persistentID()));
    setValue(Value(std::move(collection)));
}

RefPtr<KPMediaItemCollectionValueHolder> KPMediaItemCollectionValueHolder::holderWithMediaItemCollection(
    RefPtr<MediaItemCollection> collection)
{
    return make<KPMediaItemCollectionValueHolder>(std::move(collection));
}

// Asks first for the text that suits the grouping, then for the collection's own title and name,
// and last for what its items have in common. An unknown grouping goes straight to these
// fallbacks. The result is null if nothing yields a text.
String KPMediaItemCollectionValueHolder::titleForMediaItemCollection(
    const MediaItemCollection* collection, int64_t mediaGrouping)
{
    if (!collection)
        return {};
    RefPtr<MediaItem> item = collection->representativeItem();
    // Without a representative item each field reads as null, so a collection without one still
    // reaches the fallbacks.
    auto itemText = [&](const String& (MediaItem::*field)() const) { return item ? (item.get()->*field)() : String(); };
    String title;
    switch (mediaGrouping) {
    case 0:
        title = collectionText(collection->valueForProperty("title"));
        break;
    case 1: {
        // Always a text: a missing part shows as the platform's placeholder.
        auto part = [](const String& text) { return text.isEmpty() ? Value() : Value(text); };
        // The separator alone makes this text non-empty, so grouping 1 never reaches the fallbacks
        // below.
        title = format("%@, %@", { part(itemText(&MediaItem::albumTitle)), part(itemText(&MediaItem::artist)) });
        break;
    }
    case 2:
        title = itemText(&MediaItem::artist);
        break;
    case 3:
        title = itemText(&MediaItem::albumArtist);
        break;
    case 4:
        title = itemText(&MediaItem::composer);
        break;
    case 5:
        title = itemText(&MediaItem::genre);
        break;
    case 6:
        title = collectionText(collection->valueForProperty("name"));
        break;
    case 7:
        title = itemText(&MediaItem::podcastTitle);
        break;
    default:
        break;
    }
    if (!title.isEmpty())
        return title;
    title = collectionText(collection->valueForProperty("title"));
    if (!title.isEmpty())
        return title;
    title = collectionText(collection->valueForProperty("name"));
    if (!title.isEmpty())
        return title;
    return commonValue(*collection);
}

RefPtr<MediaItemCollection> KPMediaItemCollectionValueHolder::collection(int64_t mediaGrouping) const
{
    Value identity = valueID();
    if (!identity)
        return nullptr;
    auto query = MediaQuery::create();
    query->addFilterPredicate(
        { persistentIDProperty(mediaGrouping), identity, MediaPropertyPredicate::Comparison::EqualTo });
    bool known = mediaGrouping >= firstGrouping && mediaGrouping <= lastGrouping;
    // Unknown numbers group by title, which matches the item ID that persistentIDProperty picks
    // for them.
    query->setGroupingType(known ? static_cast<MediaGrouping>(mediaGrouping) : MediaGrouping::Title);
    auto collections = query->collectionList();
    return collections.empty() ? nullptr : collections.front();
}

// A collection found is kept, so later reads need no query. A miss is not remembered: while the
// library lacks the collection, each read goes through all the queries again.
Value KPMediaItemCollectionValueHolder::value() const
{
    Value kept = KPValueHolder::value();
    if (kept || !valueID())
        return kept;
    // The lookup only fills a cache from the outside view, but the setters it needs are not const.
    auto* self = const_cast<KPMediaItemCollectionValueHolder*>(this);
    try {
        int64_t grouping = mediaGrouping();
        if (RefPtr<MediaItemCollection> found = collection(grouping)) {
            self->setValue(Value(found));
            return Value(std::move(found));
        }
        // The ID may belong to another grouping than the one recorded. With 2 recorded, 2 is tried
        // first, then 1, 3, 4 and on; 0 is tried only when it is the recorded one.
        for (int64_t other = 1; other <= lastGrouping; ++other) {
            if (other == grouping)
                continue;
            if (RefPtr<MediaItemCollection> found = collection(other)) {
                self->setValue(Value(found));
                // Records the grouping that matched, so that the title is chosen for it and store
                // writes it.
                self->setMediaGrouping(other);
                return Value(std::move(found));
            }
        }
    } catch (const Exception& exception) {
        Log::exception(exception);
    } catch (const std::exception& exception) {
        Log::exception(exception);
    }
    // Also reached after a logged exception. Reads the base value afresh, as it may have been set
    // since the first look.
    return KPValueHolder::value();
}

RefPtr<MediaItemCollection> KPMediaItemCollectionValueHolder::mediaItemCollection() const
{
    return value().as<MediaItemCollection>();
}

int64_t KPMediaItemCollectionValueHolder::mediaGrouping() const
{
    std::lock_guard lock(m_fieldsLock);
    return m_mediaGrouping;
}

void KPMediaItemCollectionValueHolder::setMediaGrouping(int64_t grouping)
{
    std::lock_guard lock(m_fieldsLock);
    m_mediaGrouping = grouping;
}

String KPMediaItemCollectionValueHolder::title() const
{
    {
        std::lock_guard lock(m_fieldsLock);
        // Null means not yet known; an empty title that was set counts as a title and is returned.
        if (!m_title.isNull())
            return m_title;
    }
    // Fetching first: a fallback may change the grouping that titles the collection.
    RefPtr<MediaItemCollection> fetched = mediaItemCollection();
    String computed = titleForMediaItemCollection(fetched.get(), mediaGrouping());
    // A null result is not kept, so a later call tries again once the collection can be found.
    if (computed.isNull())
        return {};
    std::lock_guard lock(m_fieldsLock);
    // The lock was released during the fetch, so a title set in the meantime wins over the
    // computed one. Once kept, the title no longer follows changes of the grouping.
    if (m_title.isNull())
        m_title = computed;
    return m_title;
}

void KPMediaItemCollectionValueHolder::setTitle(String title)
{
    std::lock_guard lock(m_fieldsLock);
    m_title = std::move(title);
}

String KPMediaItemCollectionValueHolder::description() const
{
    RefPtr<MediaItemCollection> fetched = mediaItemCollection();
    RefPtr<MediaItem> item = fetched ? fetched->representativeItem() : nullptr;
    return item ? item->description() : String();
}

RefPtr<Dictionary> KPMediaItemCollectionValueHolder::store(const Value& context) const
{
    RefPtr<Dictionary> record = KPValueHolder::store(context);
    std::lock_guard lock(m_fieldsLock);
    // Writes the title only if one was set or already computed; reading the field instead of
    // title() avoids a fetch here.
    if (!m_title.isNull())
        record->set("title", m_title);
    record->set("mediaGrouping", Value(static_cast<int32_t>(m_mediaGrouping)));
    return record;
}

RefPtr<Object> KPMediaItemCollectionValueHolder::clone() const
{
    RefPtr<Object> made = KPValueHolder::clone();
    auto* copy = dynamic_cast<KPMediaItemCollectionValueHolder*>(made.get());
    // If the base class made an object of another type, it is returned without the fields of this
    // class.
    if (!copy)
        return made;
    std::lock_guard lock(m_fieldsLock);
    copy->m_mediaGrouping = m_mediaGrouping;
    // A title not yet known stays null in the copy, which then computes its own on first read.
    copy->m_title = m_title;
    return made;
}
