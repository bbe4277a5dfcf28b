/*
 * Describes collections of media items and previews their contents as a list. A value may be the
 * collection itself or a holder around it; mediaItemCollection resolves both forms for the title,
 * the preview check and the preview.
 */
#include "viewers/KPDataDescriptor_MediaItemCollection.h"

#include "media/MediaItem.h"
#include "media/MediaItemCollection.h"
#include "runtime/Array.h"
#include "runtime/ClassBuilder.h"
#include "services/KPBundleImage.h"
#include "utilities/KPMediaItemCollectionValueHolder.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPDataDescriptor_MediaItemCollection)

RefPtr<MediaItemCollection> KPDataDescriptor_MediaItemCollection::mediaItemCollection(const Value& value)
{
    if (auto* collection = value.as<MediaItemCollection>())
        return collection;
    if (auto* holder = value.as<KPMediaItemCollectionValueHolder>())
        return holder->mediaItemCollection();
    return nullptr;
}

String KPDataDescriptor_MediaItemCollection::titleForData(const Value& value)
{
    auto collection = mediaItemCollection(value);
    auto* holder = value.as<KPMediaItemCollectionValueHolder>();
    // Only a holder knows its grouping; a bare collection is titled with grouping 0.
    return KPMediaItemCollectionValueHolder::titleForMediaItemCollection(collection.get(), holder ? holder->mediaGrouping() : 0);
}

RefPtr<Image> KPDataDescriptor_MediaItemCollection::thumbnailForData(const Value&)
{
    return KPBundleImage::named("media-item-collection");
}

bool KPDataDescriptor_MediaItemCollection::canPreviewData(const Value& value, const Array*)
{
    auto collection = mediaItemCollection(value);
    // An empty collection offers no preview, and neither does a value that holds no collection.
    return collection && !collection->itemList().empty();
}

void KPDataDescriptor_MediaItemCollection::previewData(const Value& value, const String&, ViewController* parent)
{
    auto collection = mediaItemCollection(value);
    if (!collection)
        return;
    auto items = Array::create();
    for (const RefPtr<MediaItem>& item : collection->itemList())
        items->append(Value(item));
    // The items are wrapped in an outer array, so previewList receives one entry that is itself a
    // list: three songs give an outer count of 1 and an inner count of 3.
    previewList(*Array::create({ Value(items) }), parent, titleForData(value));
}
