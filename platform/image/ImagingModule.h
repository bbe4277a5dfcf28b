#pragma once

#include "image/Bitmap.h"
#include "modules/ModuleLoader.h"
#include "runtime/Color.h"
#include <vector>

namespace Orvex {

// What the imaging module (OpenCV) offers to Saliency; see modules/ModuleLoader.h.
struct ImagingModule {
    static constexpr ModuleLoader::Description description { "liborvex-imaging.so", "orvexImagingModule", 1,
        "Image analysis" };

    int version { 0 };
    // The salient regions of the bitmap, normalized to 0 ... 1 with the origin at the lower left: for
    // `objects` each region that holds an object, else the one region a viewer looks at first. False,
    // with the reason, when the detector fails.
    bool (*salientRegions)(const Bitmap&, bool objects, std::vector<Rect>* regions, String* error) { nullptr };
};

} // namespace Orvex
