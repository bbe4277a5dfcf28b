#pragma once

#include "core/RefPtr.h"
#include "runtime/String.h"

namespace Orvex {
class Image;
class MediaItem;
} // namespace Orvex

// Artwork images and a one-line description of a media item. Expressions reach them by name on a
// media item ("mediaDescription", "artworkThumbnailImage", "artworkImage").
namespace MPMediaItemExtended {

// The artwork drawn at 120 x 120 points; null when the item has no artwork with a positive size.
Orvex::RefPtr<Orvex::Image> artworkThumbnailImage(const Orvex::MediaItem&);
// The artwork at the size of its bounds; null under the same condition.
Orvex::RefPtr<Orvex::Image> artworkImage(const Orvex::MediaItem&);
// "title (artist - album)", leaving out what is empty: "title (artist)", "title (album)", "title".
Orvex::String mediaDescription(const Orvex::MediaItem&);

} // namespace MPMediaItemExtended
