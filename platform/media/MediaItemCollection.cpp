/*
 * Holds a list of media items together with the grouping and ID it was made for. The caller
 * supplies that ID; it is not worked out from the items. Questions the collection cannot answer
 * itself go to its representative item.
 */
#include "media/MediaItemCollection.h"

#include "runtime/ClassBuilder.h"

namespace Orvex {

ORVEX_DEFINE_CLASS_NAMED(MediaItemCollection, "MPMediaItemCollection",
                         b.property<&MediaItemCollection::representativeItem>("representativeItem");
                         b.property<&MediaItemCollection::items>("items");
                         b.property<&MediaItemCollection::count>("count");
                         b.property<&MediaItemCollection::mediaTypes>("mediaTypes");
                         b.property<&MediaItemCollection::persistentID>("persistentID"))

RefPtr<MediaItemCollection> MediaItemCollection::create(
    std::vector<RefPtr<MediaItem>> items, MediaGrouping grouping, uint64_t persistentID)
{
    auto collection = make<MediaItemCollection>();
    collection->m_items = std::move(items);
    collection->m_grouping = grouping;
    collection->m_persistentID = persistentID;
    return collection;
}

// Builds a new array on each call, so changing the result leaves the collection's list as it was;
// the items themselves are shared.
RefPtr<Array> MediaItemCollection::items() const
{
    auto array = Array::create(false);
    for (const auto& item : m_items)
        array->mutableItems().emplace_back(item);
    return array;
}

// Joins the items' bits: music (1) and podcasts (2) give 3, an empty collection 0. Items must not
// be null.
uint32_t MediaItemCollection::mediaTypes() const
{
    uint32_t types = 0;
    for (const auto& item : m_items)
        types |= item->mediaType();
    return types;
}

Value MediaItemCollection::valueForProperty(const String& property) const
{
    // Answered first, because the representative item would give its own ID instead.
    if (property == "persistentID")
        return Value(static_cast<int64_t>(m_persistentID));
    auto item = representativeItem();
    return item ? item->valueForProperty(property) : Value();
}

String MediaItemCollection::description() const
{
    return "<" + className() + " " + String::number(static_cast<int64_t>(m_persistentID)) + ", "
        + String::number(count()) + " items>";
}

} // namespace Orvex
