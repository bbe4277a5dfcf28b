/*
 * Measures the distance between two coordinates on the ellipsoid. The loop in distanceBetween()
 * refines the longitude difference on an auxiliary sphere until it settles, then converts the
 * angle between the points to metres. haversine() answers when it does not settle.
 */
#include "location/GeoCoordinate.h"

#include <cmath>
#include <numbers>

namespace Orvex {

namespace {

constexpr double radians(double degrees)
{
    return degrees * std::numbers::pi / 180;
}

bool isValid(GeoCoordinate point)
{
    return std::isfinite(point.latitude) && std::isfinite(point.longitude) && std::fabs(point.latitude) <= 90
        && std::fabs(point.longitude) <= 180;
}

double haversine(GeoCoordinate a, GeoCoordinate b)
{
    constexpr double meanRadius = 6371008.8;
    double dLatitude = radians(b.latitude - a.latitude);
    double dLongitude = radians(b.longitude - a.longitude);
    double h = std::sin(dLatitude / 2) * std::sin(dLatitude / 2)
        + std::cos(radians(a.latitude)) * std::cos(radians(b.latitude)) * std::sin(dLongitude / 2)
            * std::sin(dLongitude / 2);
    // Rounding can push the root slightly above 1 for opposite points, where asin would give NaN.
    return 2 * meanRadius * std::asin(std::min(1.0, std::sqrt(h)));
}

} // namespace

double distanceBetween(GeoCoordinate a, GeoCoordinate b)
{
    if (!isValid(a) || !isValid(b))
        return -1;
    constexpr double majorAxis = 6378137.0;
    constexpr double flattening = 1 / 298.257223563;
    constexpr double minorAxis = majorAxis * (1 - flattening);

    double L = radians(b.longitude - a.longitude);
    // Latitudes on the auxiliary sphere: the equator and the poles stay in place, while 45°
    // becomes about 44.904°.
    double U1 = std::atan((1 - flattening) * std::tan(radians(a.latitude)));
    double U2 = std::atan((1 - flattening) * std::tan(radians(b.latitude)));
    double sinU1 = std::sin(U1), cosU1 = std::cos(U1);
    double sinU2 = std::sin(U2), cosU2 = std::cos(U2);

    // The first guess is the plain longitude difference, as if the earth were a sphere.
    double lambda = L;
    double sinSigma = 0, cosSigma = 0, sigma = 0, cosSquaredAlpha = 0, cos2SigmaM = 0;
    for (int iteration = 0; iteration < 200; ++iteration) {
        double sinLambda = std::sin(lambda), cosLambda = std::cos(lambda);
        sinSigma = std::sqrt((cosU2 * sinLambda) * (cosU2 * sinLambda)
            + (cosU1 * sinU2 - sinU1 * cosU2 * cosLambda) * (cosU1 * sinU2 - sinU1 * cosU2 * cosLambda));
        // Coincident points end here, before the division by sinSigma below.
        if (sinSigma == 0)
            return 0;
        cosSigma = sinU1 * sinU2 + cosU1 * cosU2 * cosLambda;
        sigma = std::atan2(sinSigma, cosSigma);
        double sinAlpha = cosU1 * cosU2 * sinLambda / sinSigma;
        cosSquaredAlpha = 1 - sinAlpha * sinAlpha;
        // Along the equator cosSquaredAlpha is 0 and the quotient undefined, so 0 is used. From
        // (0, 0) to (0, 1) the corrections then vanish, lambda settles at L / (1 - flattening),
        // and the result is majorAxis * L, about 111319.49 m.
        cos2SigmaM = cosSquaredAlpha != 0 ? cosSigma - 2 * sinU1 * sinU2 / cosSquaredAlpha : 0;
        double C = flattening / 16 * cosSquaredAlpha * (4 + flattening * (4 - 3 * cosSquaredAlpha));
        double previous = lambda;
        lambda = L
            + (1 - C) * flattening * sinAlpha
                * (sigma + C * sinSigma * (cos2SigmaM + C * cosSigma * (-1 + 2 * cos2SigmaM * cos2SigmaM)));
        // A change of 1e-12 radians is less than a hundredth of a millimetre on the ground.
        if (std::fabs(lambda - previous) < 1e-12) {
            double uSquared
                = cosSquaredAlpha * (majorAxis * majorAxis - minorAxis * minorAxis) / (minorAxis * minorAxis);
            double A = 1 + uSquared / 16384 * (4096 + uSquared * (-768 + uSquared * (320 - 175 * uSquared)));
            double B = uSquared / 1024 * (256 + uSquared * (-128 + uSquared * (74 - 47 * uSquared)));
            double deltaSigma = B * sinSigma
                * (cos2SigmaM
                    + B / 4
                        * (cosSigma * (-1 + 2 * cos2SigmaM * cos2SigmaM)
                            - B / 6 * cos2SigmaM * (-3 + 4 * sinSigma * sinSigma)
                                * (-3 + 4 * cos2SigmaM * cos2SigmaM)));
            return minorAxis * A * (sigma - deltaSigma);
        }
    }
    // Reached only when 200 rounds have not brought lambda to rest.
    return haversine(a, b);
}

} // namespace Orvex
