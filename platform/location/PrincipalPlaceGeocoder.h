#pragma once

#include "location/ReverseGeocoder.h"

namespace Orvex {

// Reverse geocoding without a service, to the level of a city: the nearest principal place of the
// time-zone table (TimeZoneLookup), when it lies within 100 km, gives the city and its country (the name
// from the system's "iso3166.tab"). Farther from every such place there is no placemark. What the process answers while no geocoding service is installed.
class PrincipalPlaceGeocoder final : public ReverseGeocodingProvider {
public:
    static constexpr double cityDistance = 100'000;

    ReverseGeocodeResult reverseGeocode(GeoCoordinate) override;
};

} // namespace Orvex
