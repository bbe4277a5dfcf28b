#pragma once

#include "runtime/Color.h"

// The crop of the photo tasks, shared with the icon task: the largest rectangle of the given proportions
// centred in an image of the given size.
class KPTask_CropPhoto final {
public:
    KPTask_CropPhoto() = delete;

    // Ratios of zero or less give the whole image.
    static Orvex::Rect cropRect(Orvex::Size imageSize, double cropInRatioX, double cropInRatioY);
};
