#pragma once

namespace Orvex {

// A point on the earth in degrees (WGS 84), north and east positive.
struct GeoCoordinate {
    double latitude { 0 };
    double longitude { 0 };
    bool operator==(const GeoCoordinate&) const = default;
};

// The distance between two points in metres along the surface of the WGS 84 ellipsoid (Vincenty's
// inverse formula, good to a millimetre); for nearly antipodal points, where that formula does not
// settle, the great-circle distance on a sphere of the earth's mean radius (haversine). Negative
// for coordinates outside ±90° latitude or ±180° longitude, or not numbers.
double distanceBetween(GeoCoordinate, GeoCoordinate);

} // namespace Orvex
