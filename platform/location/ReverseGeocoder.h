#pragma once

#include "core/RefCounted.h"
#include "location/Placemark.h"
#include <functional>
#include <optional>
#include <vector>

namespace Orvex {

// Why reverse geocoding gave no placemarks. The codes are the platform's location error codes.
struct GeocodeError {
    enum Code : int32_t { Unavailable = 2, NoResult = 8, Cancelled = 10 };
    Code code { Unavailable };
    String message;
};

struct ReverseGeocodeResult {
    std::vector<RefPtr<Placemark>> placemarks;
    std::optional<GeocodeError> error;
};

// A service that turns a point into placemarks (an online geocoder, a local gazetteer, a fake).
// Called on the geocoder's thread; it may block there.
class ReverseGeocodingProvider : public RefCounted<ReverseGeocodingProvider> {
public:
    virtual ~ReverseGeocodingProvider() = default;
    virtual ReverseGeocodeResult reverseGeocode(GeoCoordinate) = 0;
};

// Reverse geocoding for the process ("CLGeocoder"). Requests are answered one after the other on
// the geocoder's own thread, which runs a run loop, so that an answer handler may schedule a retry
// on RunLoop::current(). Until a service is installed (setProvider; tests install a fake) the answer
// is the city-level one of PrincipalPlaceGeocoder.
namespace ReverseGeocoder {

using Completion = std::function<void(const ReverseGeocodeResult&)>;

void reverseGeocode(GeoCoordinate, Completion);

// The process's provider; null restores the default, PrincipalPlaceGeocoder.
void setProvider(RefPtr<ReverseGeocodingProvider>);
RefPtr<ReverseGeocodingProvider> provider();

// The message of the error answered when no provider answers at all.
extern const char* const unavailableMessage;

} // namespace ReverseGeocoder
} // namespace Orvex
