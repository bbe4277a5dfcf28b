#pragma once

#include "core/RefPtr.h"
#include "runtime/Color.h"
#include "runtime/String.h"
#include <array>
#include <optional>

namespace Orvex {

class Image;

// Finds a sheet of paper in a photo and straightens it (contours and a perspective warp with OpenCV, in
// the vision module).
namespace PageDetector {

// The page's corners in the bitmap's pixels from the top-left corner, in the order top left, top right,
// bottom right, bottom left; none when no four-sided outline covers a fair share of the picture.
std::optional<std::array<Point, 4>> pageCorners(const Image&, String* reason = nullptr);
// The page as a straight rectangle of its own proportions, else the whole image unchanged; null only
// when the vision module is missing (with the reason).
RefPtr<Image> straightenedPage(const Image&, String* reason = nullptr);

} // namespace PageDetector
} // namespace Orvex
