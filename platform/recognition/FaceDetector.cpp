/*
 * Clears the caller's reason, then hands the image to the vision module, giving no rectangles when
 * it cannot be loaded.
 */
#include "recognition/FaceDetector.h"

#include "image/Image.h"
#include "recognition/VisionModule.h"

namespace Orvex::FaceDetector {

std::vector<Rect> faceRects(const Image& image, String* reason)
{
    if (reason)
        *reason = String();
    const VisionModule* module = loadModule<VisionModule>(reason);
    if (!module)
        return {};
    return module->faceRects(image, reason);
}

} // namespace Orvex::FaceDetector
