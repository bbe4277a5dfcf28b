#pragma once

#include "runtime/Date.h"
#include "runtime/Object.h"
#include <optional>

class KPLocation;

// The directions service that Get Travel Time asks for expected travel times: the routing service of
// the settings (KPRoutingService) until a program or a test installs another. Called on the run thread;
// it may block there.
class KPDirectionsProvider : public Orvex::Object {
    ORVEX_OBJECT(KPDirectionsProvider, Orvex::Object)
public:
    struct Request {
        // Null: the device's current location.
        Orvex::RefPtr<KPLocation> source;
        Orvex::RefPtr<KPLocation> destination;
        // Bits of the transport-type set: 1 driving, 2 walking, 4 transit.
        int64_t transportType { 0x0FFFFFFF };
        std::optional<Orvex::Date> departureDate;
        std::optional<Orvex::Date> arrivalDate;
    };

    static Orvex::RefPtr<KPDirectionsProvider> current();
    // Null goes back to the settings' service.
    static void install(Orvex::RefPtr<KPDirectionsProvider>);

    // The expected travel time in seconds, or nothing with the reason in `error`.
    virtual std::optional<double> expectedTravelTime(const Request&, Orvex::String& error) = 0;
};
