#pragma once

#include "location/ReverseGeocoder.h"
#include "runtime/Value.h"

namespace Orvex {
class Array;
}

// The geocoding service whose address is the setting "geocodingServiceHost": a service that answers as
// Nominatim does ("/search" and "/reverse" in the JSON v2 format). Requests wait on the calling thread.
namespace KPGeocodingService {

extern const char* const unsetMessage;

// Map items for a text, in the service's order (see KPTask_LocalSearch::convertMapItemsToLocations):
// name, latitude, longitude, phone, url and the address parts. Null with the reason for people.
Orvex::RefPtr<Orvex::Array> search(const Orvex::String& query, Orvex::String& error);
// The place at a point, its street with the house number; the error says why there is none
// (unavailable: no service, or it could not be reached; no result: it knows no place there).
Orvex::ReverseGeocodeResult reverseGeocode(Orvex::GeoCoordinate);

} // namespace KPGeocodingService
