#pragma once

#include "location/GeoCoordinate.h"
#include "runtime/Date.h"

namespace Orvex {

// One position reading ("CLLocation"). Accuracy and speed are metres and metres per second; a negative
// value means unknown.
struct LocationFix {
    GeoCoordinate coordinate;
    double horizontalAccuracy { -1 };
    double speed { -1 };
    Date timestamp;
};

} // namespace Orvex
