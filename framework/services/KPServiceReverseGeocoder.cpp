/*
 * Asks the configured service first and turns to the city lookup when no host is set or the
 * service answers that it is unavailable.
 */
#include "services/KPServiceReverseGeocoder.h"

#include "location/PrincipalPlaceGeocoder.h"
#include "model/KPSettings.h"
#include "runtime/Log.h"
#include "services/KPGeocodingService.h"

using namespace Orvex;

ReverseGeocodeResult KPServiceReverseGeocoder::reverseGeocode(GeoCoordinate coordinate)
{
    if (!KPSettings::getInstance().geocodingServiceHost().trimmed().isEmpty()) {
        ReverseGeocodeResult answer = KPGeocodingService::reverseGeocode(coordinate);
        // An error with another code is final: it goes to the caller instead of being covered by a
        // city-level answer.
        if (!answer.error || answer.error->code != GeocodeError::Unavailable)
            return answer;
        Log::write("Reverse geocoding falls back to the nearest city: %@", { answer.error->message });
    }
    return PrincipalPlaceGeocoder().reverseGeocode(coordinate);
}
