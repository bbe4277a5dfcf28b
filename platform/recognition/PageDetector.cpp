/*
 * Finds a page's corners through the vision module and, for straightening, feeds them to its warp.
 */
#include "recognition/PageDetector.h"

#include "image/Image.h"
#include "recognition/VisionModule.h"

namespace Orvex::PageDetector {

std::optional<std::array<Point, 4>> pageCorners(const Image& image, String* reason)
{
    const VisionModule* module = loadModule<VisionModule>(reason);
    if (!module)
        return std::nullopt;
    std::array<Point, 4> corners;
    if (!module->pageCorners(image, corners))
        return std::nullopt;
    return corners;
}

RefPtr<Image> straightenedPage(const Image& image, String* reason)
{
    const VisionModule* module = loadModule<VisionModule>(reason);
    if (!module)
        return nullptr;
    std::array<Point, 4> corners;
    // Finding no outline is not a failure here: the caller gets a new Image made from the same
    // bitmap and scale, not null.
    if (!module->pageCorners(image, corners))
        return Image::create(image.bitmapRef(), image.scale());
    return module->warpPage(image, corners);
}

} // namespace Orvex::PageDetector
