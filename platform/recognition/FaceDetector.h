#pragma once

#include "runtime/Color.h"
#include "runtime/String.h"
#include <vector>

namespace Orvex {

class Image;

// The platform's face detector (OpenCV's frontal and profile Haar cascades in the vision module,
// loaded at the first image). Faces are found upright and turned up to 90 degrees either way.
namespace FaceDetector {

// The faces of the image as rectangles of its bitmap's pixels, measured from the lower-left corner as
// detectors report them; empty with the reason when the module or its cascades are missing.
std::vector<Rect> faceRects(const Image&, String* reason = nullptr);

} // namespace FaceDetector
} // namespace Orvex
