#pragma once

#include "location/GeoCoordinate.h"
#include "runtime/String.h"

namespace Orvex {

// A monitored region ("CLCircularRegion"): a centre, a radius in metres and the identifier the
// monitoring app gave it.
struct CircularRegion {
    String identifier;
    GeoCoordinate center;
    double radius { 0 };

    bool contains(GeoCoordinate) const;
    bool operator==(const CircularRegion&) const = default;
};

} // namespace Orvex
