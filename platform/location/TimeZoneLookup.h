#pragma once

#include "location/GeoCoordinate.h"
#include "runtime/Object.h"
#include <optional>
#include <vector>

namespace Orvex {

class TimeZone;

// The time zone of a place, found offline from the zone database's table of zones and their principal
// places ("zone1970.tab"): the zone whose place is nearest, when one lies within 1,500 km; farther out
// (the open sea) the nautical zone of the longitude ("Etc/GMT-1" east of 7.5° E). Null for a coordinate
// outside ±90°/±180°.
namespace TimeZoneLookup {

RefPtr<TimeZone> timeZoneForCoordinate(GeoCoordinate);

// A zone's principal place as the table names it: where it lies, the zone ("Europe/Paris") and the
// countries the zone covers, as ISO 3166 codes, the principal place's own first.
struct PrincipalPlace {
    GeoCoordinate place;
    String zone;
    std::vector<String> countryCodes;
    // From the coordinate asked about, in metres.
    double distance { 0 };
};
// The principal place nearest to the coordinate within 1,500 km; none farther out, for a coordinate
// outside ±90°/±180°, or without the table.
std::optional<PrincipalPlace> nearestPrincipalPlace(GeoCoordinate);

}

} // namespace Orvex
