// The map tasks over the services of the settings: a geocoding service that answers as Nominatim does
// and a routing service that answers as OSRM does, both fakes on this machine.
#include "PersonalTaskSupport.h"
#include "support/LoopbackHTTPServer.h"
#include "engine/KPURLHandler.h"
#include "location/ReverseGeocoder.h"
#include "model/KPSettings.h"
#include "runtime/Array.h"
#include "services/KPGeocodingService.h"
#include "services/KPRoutingService.h"
#include "services/KPServiceReverseGeocoder.h"
#include "tasks/personal/KPTask_FindLocation.h"
#include "tasks/personal/KPTask_LocalSearch.h"
#include "tasks/personal/KPTask_OpenMap.h"
#include "tasks/personal/KPTask_RouteTravelTime.h"
#include "utilities/KPAddress.h"
#include "utilities/KPLocation.h"
#include <mutex>

using namespace Orvex;
using namespace OrvexTest;
using namespace PersonalTest;

namespace {

// Three places for three paths: one with every detail, one with an empty name whose name must come
// from its display name, and one whose latitude cannot be read. The coordinates are strings, as
// Nominatim sends them.
const char* const harbourPlaces = R"([
  {"place_id": 1, "lat": "53.5441", "lon": "9.9856", "name": "Harbour Hall", "display_name": "Harbour Hall, 12, Kai, Hamburg, 20457, Germany",
   "address": {"house_number": "12", "road": "Kai", "city": "Hamburg", "state": "Hamburg", "postcode": "20457", "country": "Germany", "country_code": "de"},
   "extratags": {"phone": "+49 40 123", "website": "https://harbour.example"}},
  {"place_id": 2, "lat": "53.55", "lon": "9.99", "name": "", "display_name": "Fish Market, Altona, Hamburg, Germany",
   "address": {"suburb": "Altona", "town": "Hamburg", "country": "Germany"}},
  {"place_id": 3, "lat": "not a number", "lon": "9.99", "name": "Broken"}
])";

// The fakes of the two services, on one loopback server, recording what they were asked.
class FakeMapServices {
public:
    FakeMapServices()
    {
        // The query "nowhere" gets an empty list, which is a valid answer without results. Any
        // other query gets the three places above.
        m_server.server().Get("/geo/search", [this](const httplib::Request& request, httplib::Response& response) {
            record(request);
            response.set_content(request.get_param_value("q") == "nowhere" ? "[]" : harbourPlaces, "application/json");
        });
        m_server.server().Get("/geo/reverse", [this](const httplib::Request& request, httplib::Response& response) {
            record(request);
            // A latitude such as 0.5 arrives as "0.5000000" and stands for a place the service
            // does not know. The refusal comes as an error field in an otherwise normal JSON
            // answer, so the client has to look into the body.
            if (request.get_param_value("lat").starts_with("0.")) {
                response.set_content(R"({"error": "Unable to geocode"})", "application/json");
                return;
            }
            response.set_content(R"({"lat": "53.5441", "lon": "9.9856", "name": "Harbour Hall",
                "address": {"house_number": "12", "road": "Kai", "city": "Hamburg", "postcode": "20457", "country": "Germany", "country_code": "de"}})",
                "application/json");
        });
        // The first group of the pattern is the travel profile, the second the list of points.
        m_server.server().Get("/osrm/route/v1/(\\w+)/(.*)", [this](const httplib::Request& request, httplib::Response& response) {
            record(request);
            // Both points are part of the path, so a longitude of 13.4, written "13.400000", is
            // found there. Only walking routes with such a point are refused; every other request
            // gets the same route.
            if (request.path.find("/walking/") != std::string::npos && request.path.find("13.4") != std::string::npos)
                response.set_content(R"({"code": "NoRoute", "message": "Impossible route between points"})", "application/json");
            else
                response.set_content(R"({"code": "Ok", "routes": [{"duration": 720.5, "distance": 9000}], "waypoints": []})", "application/json");
        });
        m_server.start();
        // The server is started before its address is asked for. One host ends in a slash and the
        // other does not, yet the recorded paths must look alike, so the services have to join
        // host and path with exactly one slash.
        KPSettings::getInstance().setGeocodingServiceHost(m_server.base() + "/geo/");
        KPSettings::getInstance().setRoutingServiceHost(m_server.base() + "/osrm");
    }
    ~FakeMapServices()
    {
        // The settings are one shared instance, so the hosts must not outlive the server they
        // point to. The case without services also depends on finding none set.
        KPSettings::getInstance().setGeocodingServiceHost(String());
        KPSettings::getInstance().setRoutingServiceHost(String());
    }

    std::vector<std::string> asked()
    {
        // Requests are recorded on the server's side while the test reads here, so both take the
        // lock. The caller gets a copy and may keep it while more requests come in.
        std::lock_guard lock(m_lock);
        return m_asked;
    }
    void stop() { m_server.stop(); }

private:
    void record(const httplib::Request& request)
    {
        std::lock_guard lock(m_lock);
        // The query is put together again from the parsed parameters. Values therefore appear
        // decoded, and the expected strings list the parameters in the order of their names, not
        // in the order they were sent.
        std::string query;
        for (const auto& [name, value] : request.params)
            query += (query.empty() ? "?" : "&") + name + "=" + value;
        m_asked.push_back(request.path + query);
    }

    std::mutex m_lock;
    std::vector<std::string> m_asked;
    // Declared last and so destroyed first: the server goes before the lock and the list its
    // handlers use.
    LoopbackHTTPServer m_server;
};

using MapServiceTest = PersonalTaskTest;

TEST_F(MapServiceTest, WithoutServicesTheTasksSaySo)
{
    auto local = KPTask::newTask<KPTask_LocalSearch>(1);
    local->setQuery("coffee");
    auto search = runTasks({ local });
    EXPECT_EQ(search->outcome.result, KPTaskResult::Failed);
    // Both tasks pass on the message of the service they need, so it is compared with the
    // service's own constant.
    EXPECT_EQ(search->context->failMessage(), String(KPGeocodingService::unsetMessage));

    auto route = KPTask::newTask<KPTask_RouteTravelTime>(1);
    route->setIn("to");
    auto travel = runTasks({ setVariables({ { "to", Value("48.8584,2.2945") } }), route });
    EXPECT_EQ(travel->outcome.result, KPTaskResult::Failed);
    EXPECT_EQ(travel->context->failMessage(), String(KPRoutingService::unsetMessage));

    // Plain http goes nowhere but to this machine.
    KPSettings::getInstance().setGeocodingServiceHost("http://geocoder.example.org");
    // The address is refused for its form, and the message quotes it as it was set.
    EXPECT_EQ(runTasks({ local })->context->failMessage(),
        String("\"http://geocoder.example.org\" is not the address of a service reached over https"));
    // Cleared again by hand, since no fake service object does it at the end of this case.
    KPSettings::getInstance().setGeocodingServiceHost(String());

    // The web map has a host of its own until one is set.
    auto map = KPTask::newTask<KPTask_OpenMap>(1);
    auto place = KPLocation::locationWithLatitude(48.8584, 2.2945, Value(utc(2026, 5, 1)), 0);
    // Coordinates are written with six decimals, latitude first: 48.8584 becomes 48.858400. The
    // routing service further down wants the longitude first.
    EXPECT_EQ(KPTask_OpenMap::locationMapURL(0, *place), String("https://maps.google.com/?q=48.858400,2.294500"));
}

TEST_F(MapServiceTest, SearchesGoToTheGeocodingService)
{
    FakeMapServices services;
    auto find = KPTask::newTask<KPTask_FindLocation>(1);
    // The ampersand checks the escaping. Sent as it is, it would end the parameter, and the
    // service would see only the part before it.
    find->setAddress("Kai 12 & more, Hamburg");
    find->setOut("found");
    auto one = runTasks({ find });
    ASSERT_EQ(one->outcome.result, KPTaskResult::Success);
    auto* harbour = one->variable("found").as<KPLocation>();
    // Without the option for several locations the output is the first place itself, not an array
    // with one element.
    ASSERT_TRUE(harbour);
    EXPECT_EQ(harbour->name(), String("Harbour Hall"));
    EXPECT_DOUBLE_EQ(harbour->latitude(), 53.5441);
    EXPECT_DOUBLE_EQ(harbour->longitude(), 9.9856);
    // The phone number and the web address come from the extra tags, which the request has to ask
    // for.
    EXPECT_EQ(harbour->phone(), String("+49 40 123"));
    ASSERT_TRUE(harbour->url());
    EXPECT_EQ(harbour->url()->absoluteString(), String("https://harbour.example"));
    // House number and road form the street, followed by city, state, postcode and country.
    // Hamburg appears twice because it is both the city and the state.
    EXPECT_EQ(harbour->address()->address(), String("12 Kai, Hamburg, Hamburg, 20457, Germany"));
    auto asked = services.asked();
    // One search makes exactly one request.
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], "/geo/search?addressdetails=1&extratags=1&format=jsonv2&limit=10&q=Kai 12 & more, Hamburg");

    // All results, in the service's order; a place without a point is left out.
    find->setFindMultipleLocations(true);
    auto all = runTasks({ find });
    auto* places = all->variable("found").as<Array>();
    ASSERT_TRUE(places);
    // The service answers with three places; the third has "not a number" as its latitude, which
    // leaves two.
    ASSERT_EQ(places->count(), 2u);
    auto* market = places->at(1).as<KPLocation>();
    // Its name field is empty, so the name is the display name up to the first comma.
    EXPECT_EQ(market->name(), String("Fish Market"));
    // This address has no city field; the value comes from its town.
    EXPECT_EQ(market->address()->city(), String("Hamburg"));
    // Without a road and a house number the street is an empty text.
    EXPECT_EQ(market->address()->street(), String(""));

    // Nothing found: a mandatory task fails, another ends without output.
    auto local = KPTask::newTask<KPTask_LocalSearch>(1);
    local->setQuery("nowhere");
    local->setOut("found");
    // An empty answer from a service that works is no failure by itself.
    EXPECT_EQ(runTasks({ local })->outcome.result, KPTaskResult::Success);
    local->setMandatory(true);
    EXPECT_EQ(runTasks({ local })->context->failMessage(), String("Mandatory task produced no result"));

    // A service that cannot be reached fails the search with why.
    services.stop();
    local->setQuery("coffee");
    auto unreachable = runTasks({ local });
    // The task is still mandatory here, but the message names the connection problem and not the
    // missing result.
    EXPECT_EQ(unreachable->outcome.result, KPTaskResult::Failed);
    // Only the beginning is fixed, as the rest gives the cause. The whole message is printed when
    // the check fails.
    EXPECT_TRUE(unreachable->context->failMessage().startsWith("The geocoding service cannot be reached")) << unreachable->context->failMessage().utf8();
}

TEST_F(MapServiceTest, AddressesComeFromTheServiceElseTheNearestCity)
{
    KPServiceReverseGeocoder geocoder;
    // Tells a result without any placemark, "-", from a placemark that has no street, which gives
    // an empty text.
    auto street = [](const ReverseGeocodeResult& result) {
        return result.placemarks.empty() ? String("-") : result.placemarks[0]->thoroughfare();
    };
    // No service set: the city of the zone table.
    auto offline = geocoder.reverseGeocode({ 52.52, 13.405 });
    // The table knows cities only, so the placemark has a locality but no street.
    ASSERT_EQ(offline.placemarks.size(), 1u);
    EXPECT_EQ(offline.placemarks[0]->locality(), String("Berlin"));
    EXPECT_TRUE(offline.placemarks[0]->thoroughfare().isEmpty());
    // Hamburg's nearest principal place, Berlin, is too far to name its city; so is any city from the open sea.
    for (GeoCoordinate far : { GeoCoordinate { 53.5441, 9.9856 }, GeoCoordinate { 0.5, 0.5 } }) {
        // Both points end in an error instead of a distant city's name. The latitude added to each
        // check shows which point failed.
        auto nowhere = geocoder.reverseGeocode(far);
        EXPECT_TRUE(nowhere.placemarks.empty()) << far.latitude;
        ASSERT_TRUE(nowhere.error) << far.latitude;
        EXPECT_EQ(nowhere.error->code, GeocodeError::NoResult);
    }

    // The geocoder made above is used again after the service is set. It has to look at the
    // settings on each lookup and must not keep the host it found when it was created.
    FakeMapServices services;
    auto found = geocoder.reverseGeocode({ 53.5441, 9.9856 });
    ASSERT_FALSE(found.error);
    ASSERT_EQ(found.placemarks.size(), 1u);
    auto placemark = found.placemarks[0];
    EXPECT_EQ(placemark->name(), String("Harbour Hall"));
    // The house number stands before the road, as in the addresses of the search.
    EXPECT_EQ(placemark->thoroughfare(), String("12 Kai"));
    EXPECT_EQ(placemark->locality(), String("Hamburg"));
    EXPECT_EQ(placemark->postalCode(), String("20457"));
    // The service sends the country code as "de"; the placemark gives it in capitals.
    EXPECT_EQ(placemark->isoCountryCode(), String("DE"));
    // Coordinates go out with seven decimals here, so 53.5441 becomes 53.5441000.
    EXPECT_EQ(services.asked().back(), "/geo/reverse?addressdetails=1&format=jsonv2&lat=53.5441000&lon=9.9856000");

    // A place the service does not know has no address; a service that cannot be reached gives the city.
    auto unknown = geocoder.reverseGeocode({ 0.5, 0.5 });
    // The fake answers this latitude with its error field, which must come back as "no result" and
    // not as an empty success.
    ASSERT_TRUE(unknown.error);
    EXPECT_EQ(unknown.error->code, GeocodeError::NoResult);
    services.stop();
    auto fallback = geocoder.reverseGeocode({ 52.52, 13.405 });
    // The hosts are still set but nothing answers, so the lookup falls back to the city table and
    // gives the same city as before any service was set.
    ASSERT_EQ(fallback.placemarks.size(), 1u);
    EXPECT_EQ(fallback.placemarks[0]->locality(), String("Berlin"));
    // Empty and not "-": there is a placemark, only without a street.
    EXPECT_EQ(street(fallback), String());
}

TEST_F(MapServiceTest, TravelTimesGoToTheRoutingService)
{
    FakeMapServices services;
    auto route = KPTask::newTask<KPTask_RouteTravelTime>(1);
    route->setIn("to");
    route->setSource("from");
    route->setOut("seconds");
    auto driving = runTasks({ setVariables({ { "from", Value("48.8584,2.2945") }, { "to", Value("48.8606,2.3376") } }), route });
    ASSERT_EQ(driving->outcome.result, KPTaskResult::Success);
    // The answer carries a duration of 720.5 and a distance of 9000; the output is the duration,
    // with its fraction kept.
    EXPECT_EQ(driving->variable("seconds").doubleValue(), 720.5);
    // The input has the latitude first, the path the longitude: "48.8584,2.2945" becomes
    // "2.294500,48.858400". The start comes before the destination, with a semicolon between them.
    EXPECT_EQ(services.asked().back(), "/osrm/route/v1/driving/2.294500,48.858400;2.337600,48.860600?overview=false");

    // Walking asks the walking profile; a refusal is the failure's message.
    route->setTransportType(2);
    // The destination has the longitude 13.4, so the fake refuses this walking route.
    auto walking = runTasks({ setVariables({ { "from", Value("48.8584,2.2945") }, { "to", Value("52.52,13.4") } }), route });
    EXPECT_EQ(walking->outcome.result, KPTaskResult::Failed);
    // The text after the colon is the message field of the service's answer.
    EXPECT_EQ(walking->context->failMessage(), String("No route was found: Impossible route between points"));
    EXPECT_EQ(services.asked().back(), "/osrm/route/v1/walking/2.294500,48.858400;13.400000,52.520000?overview=false");

    // Counted beforehand to show that a transit request is turned down without asking the service
    // at all. The points are the ones that gave a driving route above, so only the transport type
    // can be the reason.
    size_t before = services.asked().size();
    route->setTransportType(4);
    auto transit = runTasks({ setVariables({ { "from", Value("48.8584,2.2945") }, { "to", Value("48.8606,2.3376") } }), route });
    EXPECT_EQ(transit->context->failMessage(), String("The routing service has no transit routes."));
    EXPECT_EQ(services.asked().size(), before);
}

} // namespace
