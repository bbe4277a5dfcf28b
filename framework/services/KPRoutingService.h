#pragma once

#include "services/KPDirectionsProvider.h"

// The directions Get Travel Time asks until a program or a test installs others: a routing service that
// answers as OSRM does ("/route/v1/<profile>/<lon>,<lat>;<lon>,<lon>"), whose address is the setting
// "routingServiceHost". Driving (also for any transport) and walking are asked as the profiles
// "driving" and "walking"; transit alone has no route there. Without a source the route starts where
// the location service last placed the device. The request waits on the calling thread.
class KPRoutingService final : public KPDirectionsProvider {
    ORVEX_OBJECT(KPRoutingService, KPDirectionsProvider)
public:
    static const char* const unsetMessage;

    std::optional<double> expectedTravelTime(const Request&, Orvex::String& error) override;
};
