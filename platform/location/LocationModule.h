#pragma once

#include "location/LocationSource.h"
#include "modules/ModuleLoader.h"

namespace Orvex {

// What the location module (GeoClue over GIO) offers; see modules/ModuleLoader.h.
struct LocationModule {
    static constexpr ModuleLoader::Description description { "liborvex-location.so", "orvexLocationModule", 1,
        "Positions from the desktop's location service" };

    int version { 0 };
    // The desktop's location service, as GeoClueLocationSource describes it.
    RefPtr<LocationSource> (*createDesktopSource)(const char* desktopID) { nullptr };
};

} // namespace Orvex
