#pragma once

#include "location/ReverseGeocoder.h"

// Reverse geocoding for the framework's processes: the geocoding service of the settings
// (KPGeocodingService) when one is set and can be reached, else the city-level answer of the
// time-zone table (PrincipalPlaceGeocoder), so that a place without a network still has its city.
class KPServiceReverseGeocoder final : public Orvex::ReverseGeocodingProvider {
public:
    Orvex::ReverseGeocodeResult reverseGeocode(Orvex::GeoCoordinate) override;
};
