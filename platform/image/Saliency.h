#pragma once

#include "image/Image.h"
#include "runtime/Color.h"
#include <optional>
#include <vector>

namespace Orvex {

// Where the eye goes in an image ("VNGenerateObjectnessBasedSaliencyImageRequest" and its
// attention-based sibling), through OpenCV's saliency detectors in the imaging module.
namespace Saliency {

enum class Kind { Objects, Attention };

// Whether the detectors can run here; the reason when not.
bool isAvailable(String* reason = nullptr);
// The salient regions, normalized to 0 ... 1 with the origin at the lower left; none, with the reason,
// when the module is missing or the detector fails.
std::optional<std::vector<Rect>> salientRegions(const Image&, Kind, String* reason = nullptr);

} // namespace Saliency
} // namespace Orvex
