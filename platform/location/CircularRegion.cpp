/*
 * Tests a point against the radius, edge included; the negative distance of invalid coordinates
 * counts as outside.
 */
#include "location/CircularRegion.h"

namespace Orvex {

bool CircularRegion::contains(GeoCoordinate point) const
{
    double distance = distanceBetween(center, point);
    return distance >= 0 && distance <= radius;
}

} // namespace Orvex
