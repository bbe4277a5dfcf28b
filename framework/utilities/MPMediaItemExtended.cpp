/*
 * Turns a media item into a thumbnail, a full-size artwork image and a line of text, and publishes
 * the three as properties of the MediaItem class. Both images go through drawArtwork, which alone
 * decides whether there is anything to draw. The initializer of a static constant hands
 * addCategory the block that registers the getters. A getter unwraps the media item from the
 * value, calls the plain function and wraps the answer again.
 */
#include "utilities/MPMediaItemExtended.h"

#include "image/Image.h"
#include "media/MediaItem.h"
#include "runtime/ClassBuilder.h"

using namespace Orvex;

namespace MPMediaItemExtended {

namespace {

constexpr double thumbnailSide = 120;

// A null size asks for the artwork's own bounds, which is how artworkImage differs from the
// thumbnail.
RefPtr<Image> drawArtwork(const MediaItem& item, const Size* size)
{
    const auto& artwork = item.artwork();
    if (!artwork)
        return nullptr;
    Rect bounds = artwork->bounds();
    // The comparisons are negated so that a NaN width or height is turned away too; a plain "<= 0"
    // test would let it through.
    if (!(bounds.size.width > 0) || !(bounds.size.height > 0))
        return nullptr;
    return artwork->imageWithSize(size ? *size : bounds.size);
}

} // namespace

RefPtr<Image> artworkThumbnailImage(const MediaItem& item)
{
    Size size { thumbnailSide, thumbnailSide };
    return drawArtwork(item, &size);
}

RefPtr<Image> artworkImage(const MediaItem& item)
{
    return drawArtwork(item, nullptr);
}

String mediaDescription(const MediaItem& item)
{
    String text = item.title().isNull() ? String::empty() : item.title();
    const String& artist = item.artist();
    const String& album = item.albumTitle();
    if (artist.isEmpty() && album.isEmpty())
        return text;
    text = text + " (";
    if (!artist.isEmpty())
        text = text + artist;
    if (!artist.isEmpty() && !album.isEmpty())
        text = text + " - ";
    if (!album.isEmpty())
        text = text + album;
    return text + ")";
}

} // namespace MPMediaItemExtended

namespace {

// The operation is a template argument, not a captured value, so each instantiation is an ordinary
// function whose address fits PropertyInfo::getter. A value that holds no media item reads as nil.
template<auto Operation> Value imageGetter(const Value& self)
{
    auto* item = self.as<MediaItem>();
    return item ? Value(Operation(*item)) : Value();
}

Value descriptionGetter(const Value& self)
{
    auto* item = self.as<MediaItem>();
    return item ? Value(MPMediaItemExtended::mediaDescription(*item)) : Value();
}

void addProperty(const char* name, const char* encoding, Value (*getter)(const Value&))
{
    PropertyInfo property;
    property.name = name;
    property.typeEncoding = encoding;
    property.getter = getter;
    MediaItem::staticClass().addProperty(std::move(property));
}

// The operations as read-only properties of media items.
const bool s_registeredMPMediaItemExtended = ClassInfo::addCategory(&MediaItem::staticClass, [](ClassInfo&) {
    addProperty("mediaDescription", "@\"NSString\"", &descriptionGetter);
    addProperty("artworkThumbnailImage", "@\"UIImage\"", &imageGetter<MPMediaItemExtended::artworkThumbnailImage>);
    addProperty("artworkImage", "@\"UIImage\"", &imageGetter<MPMediaItemExtended::artworkImage>);
});

} // namespace
