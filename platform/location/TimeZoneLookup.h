#pragma once

#include "location/GeoCoordinate.h"
#include "runtime/Object.h"

namespace Orvex {

class TimeZone;

// The time zone of a place, found offline from the zone database's table of zones and their principal
// places ("zone1970.tab"): the zone whose place is nearest, when one lies within 1,500 km; farther out
// (the open sea) the nautical zone of the longitude ("Etc/GMT-1" east of 7.5° E). Null for a coordinate
// outside ±90°/±180°.
namespace TimeZoneLookup {

RefPtr<TimeZone> timeZoneForCoordinate(GeoCoordinate);

}

} // namespace Orvex
