/*
 * Describes media-library items as rows, whether they come directly or inside a value holder. Both
 * texts of a row come from lines, which unwraps the value through mediaItemForData and gathers its
 * non-empty texts.
 */
#include "viewers/KPDataDescriptor_MediaItem.h"

#include "media/MediaItem.h"
#include "runtime/Array.h"
#include "runtime/ClassBuilder.h"
#include "services/KPBundleImage.h"
#include "utilities/KPMediaItemValueHolder.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPDataDescriptor_MediaItem)

RefPtr<MediaItem> KPDataDescriptor_MediaItem::mediaItemForData(const Value& value)
{
    if (auto* holder = value.as<KPMediaItemValueHolder>())
        return holder->mediaItem();
    // Null for a value that is neither a holder nor an item.
    return value.asRef<MediaItem>();
}

RefPtr<Array> KPDataDescriptor_MediaItem::lines(const Value& value)
{
    auto parts = Array::create();
    if (auto item = mediaItemForData(value)) {
        // Empty texts are skipped rather than left as gaps, so an item with no title but with
        // artist "A" and album "B" starts with "A".
        for (const String& part : { item->title(), item->artist(), item->albumTitle() }) {
            if (!part.isEmpty())
                parts->append(part);
        }
    }
    // An item with none of its texts is titled by its description.
    if (!parts->count() && value)
        parts->append(value.description());
    return composeTitleAndSubTitle(*parts, " - ");
}

const ClassInfo& KPDataDescriptor_MediaItem::dataClass() const
{
    return MediaItem::staticClass();
}

String KPDataDescriptor_MediaItem::titleForData(const Value& value)
{
    return lines(value)->at(0).string();
}

String KPDataDescriptor_MediaItem::subTitleForData(const Value& value)
{
    return lines(value)->at(1).string();
}

RefPtr<Image> KPDataDescriptor_MediaItem::thumbnailForData(const Value&)
{
    return KPBundleImage::named("media-item");
}
