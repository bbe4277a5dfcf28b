/*
 * Asks an OSRM-style server for the route between two points and returns its duration. Address,
 * transport, source and destination are checked in that order, and the request goes out once all
 * of them hold. The answer is then unwrapped step by step, and a failure at any stage returns no
 * value.
 */
#include "services/KPRoutingService.h"

#include "model/KPSettings.h"
#include "net/URL.h"
#include "net/URLLoader.h"
#include "runtime/Array.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Data.h"
#include "runtime/Dictionary.h"
#include "runtime/Format.h"
#include "serialization/JSONReader.h"
#include "services/KPLocationManager.h"
#include "services/KPServiceAddress.h"
#include "utilities/KPLocation.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPRoutingService)

const char* const KPRoutingService::unsetMessage
    = "No routing service is set up: set \"routingServiceHost\" to the address of an OSRM-compatible service.";

namespace {

constexpr double routingTimeout = 30;

// OSRM takes the longitude first: latitude 52.5 and longitude 13.4 give "13.400000,52.500000". Six
// decimals resolve to roughly a tenth of a metre.
String routePoint(const KPLocation& location)
{
    return format("%.6f,%.6f", { Value(location.longitude()), Value(location.latitude()) });
}

} // namespace

std::optional<double> KPRoutingService::expectedTravelTime(const Request& request, String& error)
{
    String base = KPServiceAddress::baseLink(KPSettings::getInstance().routingServiceHost(), unsetMessage, &error);
    // No text is set here, because the helper was handed both the error and the message for an
    // unset address.
    if (base.isNull())
        return std::nullopt;
    const char* profile = nullptr;
    // The transport type is a bit mask and driving is tested first: 3 gives "driving", 2 gives
    // "walking", while 0 or 4 has neither bit and leaves the profile null.
    if (request.transportType & 1)
        profile = "driving";
    else if (request.transportType & 2)
        profile = "walking";
    if (!profile) {
        error = "The routing service has no transit routes.";
        return std::nullopt;
    }
    // The location service is asked just when the request names no source, and its answer can be
    // null as well.
    RefPtr<KPLocation> source = request.source ? request.source : KPLocationManager::locationManager()->location();
    if (!source) {
        error = "Unable to get travel time. The current location is unknown.";
        return std::nullopt;
    }
    if (!request.destination) {
        error = "Unable to get travel time. Destination is unknown.";
        return std::nullopt;
    }
    // Only the duration is read from the answer, so "overview=false" tells the server to leave out
    // the route's geometry.
    RefPtr<URL> url = URL::create(format("%@/route/v1/%@/%@;%@?overview=false",
        { Value(base), Value(String(profile)), Value(routePoint(*source)), Value(routePoint(*request.destination)) }));
    if (!url) {
        error = "The routing service's address is not valid.";
        return std::nullopt;
    }
    URLRequest load(url, routingTimeout);
    load.setValue("application/json", "Accept");
    URLLoadResult result = URLLoader::sendSynchronousRequest(load);
    if (result.error) {
        error = format("The routing service cannot be reached: %@", { result.error->localizedDescription() });
        return std::nullopt;
    }
    // The body is parsed before the status is considered, because OSRM sends its refusals as JSON
    // too. A body that is not a dictionary, such as an HTML error page, is reported by its status,
    // or by 0 when there is no response.
    Value json = result.data ? JSONReader::read(*result.data) : Value();
    auto* answer = json.asDictionary();
    if (!answer) {
        int32_t status = result.response ? result.response->statusCode() : 0;
        error = format("The routing service answered with status %d.", { Value(status) });
        return std::nullopt;
    }
    // A refusal names its reason ("NoRoute") with a message for people.
    if (answer->get("code").description() != "Ok") {
        String message = answer->get("message").isString() ? answer->get("message").string() : answer->get("code").description();
        error = format("No route was found: %@", { message });
        return std::nullopt;
    }
    // A missing or wrongly typed part at any level leaves the duration an empty value, so one
    // number test below covers a missing list, an empty list and a route without a duration.
    auto* routes = answer->get("routes").asArray();
    auto* first = routes && routes->count() ? routes->at(0).asDictionary() : nullptr;
    Value duration = first ? first->get("duration") : Value();
    if (!duration.isNumber()) {
        error = "The routing service gave no travel time.";
        return std::nullopt;
    }
    // OSRM gives durations in seconds, and the number is passed on unconverted.
    return duration.doubleValue();
}
