/*
 * Hands the image's bitmap to the imaging module's detector and turns its success flag and error
 * text into an optional list.
 */
#include "image/Saliency.h"

#include "image/ImagingModule.h"

namespace Orvex::Saliency {

bool isAvailable(String* reason)
{
    return loadModule<ImagingModule>(reason);
}

std::optional<std::vector<Rect>> salientRegions(const Image& image, Kind kind, String* reason)
{
    const ImagingModule* module = loadModule<ImagingModule>(reason);
    if (!module)
        return std::nullopt;
    std::vector<Rect> regions;
    String error;
    if (!module->salientRegions(image.bitmap(), kind == Kind::Objects, &regions, &error)) {
        if (reason)
            *reason = error;
        return std::nullopt;
    }
    // The list may be empty; only nullopt means failure.
    return regions;
}

} // namespace Orvex::Saliency
