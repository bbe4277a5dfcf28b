#pragma once

#include "location/LocationSource.h"

namespace Orvex {

// What the location module (GeoClue over GIO) offers; see modules/ModuleLoader.h.
struct LocationModule {
    static constexpr int currentVersion = 1;
    static constexpr const char* fileName = "liborvex-location.so";
    static constexpr const char* entryName = "orvexLocationModule";
    static constexpr const char* purpose = "Positions from the desktop's location service";

    int version { 0 };
    // The desktop's location service, as GeoClueLocationSource describes it.
    RefPtr<LocationSource> (*createDesktopSource)(const char* desktopID) { nullptr };
};

} // namespace Orvex
