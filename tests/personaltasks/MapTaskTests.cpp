#include "PersonalTaskSupport.h"
#include "runtime/ClassBuilder.h"
#include "engine/KPURLHandler.h"
#include "model/KPSettings.h"
#include "net/URL.h"
#include "runtime/Array.h"
#include "runtime/Dictionary.h"
#include "services/KPDirectionsProvider.h"
#include "services/KPGeocodingService.h"
#include "services/KPRoutingService.h"
#include "tasks/personal/KPTask_FindLocation.h"
#include "tasks/personal/KPTask_LocalSearch.h"
#include "tasks/personal/KPTask_OpenMap.h"
#include "tasks/personal/KPTask_RouteTravelTime.h"
#include "text/AttributedString.h"
#include "utilities/KPAddress.h"
#include "utilities/KPContact.h"
#include "utilities/KPLocation.h"
#include "viewers/KPMapSearchProvider.h"
#include <mutex>

using namespace Orvex;
using namespace OrvexTest;
using namespace PersonalTest;

namespace {

// Keeps the links in the order they were opened and opens nothing. The task and the third argument
// are dropped, so a test can check only the link text.
class RecordingURLHandler final : public KPURLHandler {
public:
    void openURL(const String& link, KPTask*, const String&) override { links.push_back(link); }
    std::vector<String> links;
};

// Builds the dictionary that stands for one map hit. The optional parts are text values set after
// the three fixed keys, so a part named "latitude" would replace the number.
RefPtr<Dictionary> mapItem(const char* name, double latitude, double longitude, std::vector<std::pair<const char*, const char*>> parts = {})
{
    auto item = Dictionary::create({ { Value("name"), Value(name) }, { Value("latitude"), Value(latitude) },
        { Value("longitude"), Value(longitude) } });
    for (const auto& [key, value] : parts)
        item->set(String(key), Value(value));
    return item;
}

// A map search that answers from a table and records the queries.
class TableMapSearch final : public KPMapSearchProvider {
    ORVEX_OBJECT(TableMapSearch, KPMapSearchProvider)
public:
    TableMapSearch() = default;
    RefPtr<Array> search(const String& query, String& error) override
    {
        // The lock covers the recording and the answer inside search only. Tests read the queries
        // and set the failure text without it, and they do so between runs.
        std::lock_guard lock(m_lock);
        queries.push_back(query);
        // The query is already recorded here, so a search that fails still counts as asked. Null
        // with the error text filled in is how a provider reports failure.
        if (!failure.isEmpty()) {
            error = failure;
            return nullptr;
        }
        // The same three hits answer every query, in this order. Tests lean on both facts: a
        // single result is Harbour with the street "12 Kai", and a multiple result has three
        // entries.
        return Array::create({ Value(mapItem("Harbour", 53.54, 9.98, { { "subThoroughfare", "12" }, { "thoroughfare", "Kai" } })),
            Value(mapItem("Market", 53.55, 9.99)), Value(mapItem("Museum", 53.56, 9.97)) });
    }
    std::vector<String> queries;
    String failure;

private:
    std::mutex m_lock;
};

// Directions that take a fixed number of seconds and record what was asked.
class FixedDirections final : public KPDirectionsProvider {
    ORVEX_OBJECT(FixedDirections, KPDirectionsProvider)
public:
    FixedDirections() = default;
    std::optional<double> expectedTravelTime(const Request& request, String& error) override
    {
        // Recorded before the failure check, so a refused request can be inspected as well.
        requests.push_back(request);
        if (!failure.isEmpty()) {
            error = failure;
            return std::nullopt;
        }
        return 720;
    }
    std::vector<Request> requests;
    String failure;
};

}

ORVEX_DEFINE_CLASS(TableMapSearch)
ORVEX_DEFINE_CLASS(FixedDirections)

namespace {

class MapTaskTest : public PersonalTaskTest {
public:
    MapTaskTest()
    {
        KPTask::setURLHandler(&m_handler);
        KPMapSearchProvider::install(m_search);
        KPDirectionsProvider::install(m_directions);
    }
    // This body runs before the members are destroyed, so the URL handler pointer is cleared while
    // the object it points to still exists.
    ~MapTaskTest() override
    {
        KPTask::setURLHandler(nullptr);
        KPMapSearchProvider::install(nullptr);
        KPDirectionsProvider::install(nullptr);
    }

    // Answers a new location each time, so giving one an address does not change another. It has
    // coordinates but no address, which is what makes directions fall back to the point.
    static RefPtr<KPLocation> tower()
    {
        return KPLocation::locationWithLatitude(48.8584, 2.2945, Value(utc(2026, 5, 1)), 0);
    }
    // The link the task left for after its run, or the run's fail message after "!".
    String opened(const RefPtr<KPTask>& task, const Value& input)
    {
        // Links from an earlier call are removed first. Otherwise a run that opens nothing would
        // answer the previous link instead of "(none)".
        m_handler.links.clear();
        task->setIn("place");
        auto result = runTasks({ setVariables({ { "place", input } }), task });
        // Suspended and StoppedAsSuccess both count as a good run here. Any other result, plain
        // Success included, comes back as "!" and the fail message.
        if (result->outcome.result != KPTaskResult::Suspended && result->outcome.result != KPTaskResult::StoppedAsSuccess)
            return String("!") + result->context->failMessage();
        // The task does not open its link during the run but leaves a function for afterwards. The
        // first pair of parentheses fetches that function and the second calls it.
        if (task->completion())
            task->completion()();
        return m_handler.links.empty() ? String("(none)") : m_handler.links.back();
    }

    RecordingURLHandler m_handler;
    RefPtr<TableMapSearch> m_search { make<TableMapSearch>() };
    RefPtr<FixedDirections> m_directions { make<FixedDirections>() };
};

TEST_F(MapTaskTest, OpenMapLinks)
{
    KPSettings::getInstance().setWebMapHost("maps.example.org");
    KPSettings::getInstance().setMapAppScheme("mapapp");
    auto addressed = tower();
    // The address has no state, and the empty part keeps its place when the parts are joined: "Av.
    // Gustave Eiffel, Paris, , 75007, France". In the expected links that gap shows as
    // "%2C%20%2C".
    addressed->setAddress(KPAddress::addressWithLabel(String(), "Av. Gustave Eiffel", "Paris", String(), "75007", "France"));
    auto tricky = tower();
    tricky->setAddress(KPAddress::addressWithLabel(String(), "Rue A&dirflg=r", String(), String(), String(), String()));
    // Map type 0 gives the web link and 1 the app link. The mode matters only when directions are
    // on.
    struct Case {
        int64_t mapType;
        bool directions;
        int64_t mode;
        RefPtr<KPLocation> location;
        const char* expected;
    };
    // Coordinates are written with six decimals, so 2.2945 becomes 2.294500. Their comma stays
    // plain in q and center but is encoded as %2C in daddr. For the web map, modes 0, 2 and 3 give
    // the flags d, w and an empty one, while the app spells mode 1 out as "transit".
    const Case cases[] = {
        { 0, false, 0, tower(), "https://maps.example.org/?q=48.858400,2.294500" },
        { 1, false, 0, tower(), "mapapp://?zoom=15&center=48.858400,2.294500" },
        { 0, true, 2, addressed, "https://maps.example.org/?daddr=Av.%20Gustave%20Eiffel%2C%20Paris%2C%20%2C%2075007%2C%20France&dirflg=w" },
        { 0, true, 3, addressed, "https://maps.example.org/?daddr=Av.%20Gustave%20Eiffel%2C%20Paris%2C%20%2C%2075007%2C%20France&dirflg=" },
        { 1, true, 1, addressed, "mapapp://?saddr=&daddr=Av.%20Gustave%20Eiffel%2C%20Paris%2C%20%2C%2075007%2C%20France&directionsmode=transit" },
        // An address cannot add parameters of its own.
        { 0, true, 0, tricky, "https://maps.example.org/?daddr=Rue%20A%26dirflg%3Dr%2C%20%2C%20%2C%20%2C%20&dirflg=d" },
        // No address to send: the destination goes as its coordinates.
        { 0, true, 0, tower(), "https://maps.example.org/?daddr=48.858400%2C2.294500&dirflg=d" },
    };
    for (const auto& testCase : cases) {
        auto task = KPTask::newTask<KPTask_OpenMap>(1);
        task->setMapType(testCase.mapType);
        task->setShowDirections(testCase.directions);
        task->setDirectionsMode(testCase.mode);
        EXPECT_EQ(opened(task, Value(testCase.location)), String(testCase.expected));
    }

    // The map type comes from a variable here, as the text "1", and it wins over the type stored
    // in the task. The place is text too and is read as a latitude and a longitude.
    auto overridden = KPTask::newTask<KPTask_OpenMap>(1);
    overridden->setMapTypeVariable("which");
    overridden->setIn("place");
    m_handler.links.clear();
    runTasks({ setVariables({ { "which", Value("1") }, { "place", Value("48.8584,2.2945") } }), overridden });
    if (overridden->completion())
        overridden->completion()();
    // Comparing the whole list also proves that exactly one link was opened.
    EXPECT_EQ(m_handler.links, (std::vector<String> { "mapapp://?zoom=15&center=48.858400,2.294500" }));
    // The description is made from the task's settings, not from a run. It names the variables and
    // still shows the stored map type, although the run above used type 1.
    EXPECT_EQ(overridden->attributedDescription()->string(), String("Open place location in which (Apple Map)"));
    EXPECT_FALSE(overridden->isAvailable(8));
}

// Open Map fails with a message where it used to open the point 0,0, a link of no format, or nothing.
TEST_F(MapTaskTest, OpenMapFailsWithoutALink)
{
    // One task serves all three failures. Each step changes only what the next message depends on.
    auto task = KPTask::newTask<KPTask_OpenMap>(1);
    // The web map has a host of its own; the other app's scheme must be set.
    task->setMapType(1);
    EXPECT_EQ(opened(task, Value(tower())), String("!Unable to open map. No link is set for Google Map: set it in Settings."));
    task->setMapType(0);
    // The text holds no coordinates, so no point can be made from it. The map type is back to 0 so
    // that the missing app scheme cannot be the cause.
    EXPECT_EQ(opened(task, Value("somewhere")), String("!Unable to open map. Location is unknown."));
    task->setMapTypeVariable("which");
    // The helper sets only the place, so this run is started directly to set "which" as well. An
    // unknown map type from the variable fails the run and does not fall back to the stored type
    // 0.
    auto result = runTasks({ setVariables({ { "which", Value("5") }, { "place", Value(tower()) } }), task });
    EXPECT_EQ(result->outcome.result, KPTaskResult::Failed);
    EXPECT_EQ(result->context->failMessage(), String("Unable to open map. There is no map type 5."));
}

TEST_F(MapTaskTest, SearchResultsBecomeLocations)
{
    // Three kinds of hit: one with every part, one with only a city, and one without coordinates.
    // The last is left out, so three items give two locations.
    auto items = Array::create({ Value(mapItem("Harbour", 53.54, 9.98,
                                     { { "subThoroughfare", "12" }, { "thoroughfare", "Kai" }, { "locality", "Hamburg" },
                                         { "administrativeArea", "HH" }, { "postalCode", "20457" }, { "country", "Germany" },
                                         { "phone", "+49 40 1" }, { "url", "https://harbour.example" } })),
        Value(mapItem("Square", 53.55, 9.99, { { "locality", "Hamburg" } })),
        Value(Dictionary::create({ { Value("name"), Value("No point") } })) });
    // The speed is added afterwards because mapItem takes its optional parts as text, and this one
    // has to be a number.
    items->at(1).asDictionary()->set(String("speed"), Value(1.5));
    auto locations = KPTask_LocalSearch::convertMapItemsToLocations(*items);
    ASSERT_EQ(locations->count(), 2u);
    auto* harbour = locations->at(0).as<KPLocation>();
    EXPECT_EQ(harbour->name(), String("Harbour"));
    EXPECT_EQ(harbour->phone(), String("+49 40 1"));
    ASSERT_TRUE(harbour->url());
    EXPECT_EQ(harbour->url()->absoluteString(), String("https://harbour.example"));
    // House number and street are joined by a space into one street, "12" and "Kai" giving "12
    // Kai". The remaining parts follow, separated by commas.
    EXPECT_EQ(harbour->address()->address(), String("12 Kai, Hamburg, HH, 20457, Germany"));
    auto* square = locations->at(1).as<KPLocation>();
    // Without street parts the location still gets an address, with an empty street and the city
    // filled in.
    EXPECT_EQ(square->address()->street(), String(""));
    EXPECT_EQ(square->address()->city(), String("Hamburg"));
    EXPECT_DOUBLE_EQ(square->speed(), 1.5);
    EXPECT_EQ(KPTask_LocalSearch::convertMapItemsToLocations(*Array::create())->count(), 0u);
}

TEST_F(MapTaskTest, FindLocationSearchesTheInputsAddress)
{
    // The location carries both coordinates and an address. The query recorded below shows that
    // the address is what gets searched.
    auto place = tower();
    place->setAddress(KPAddress::addressWithLabel(String(), "Kai 12", "Hamburg", String(), "20457", "Germany"));
    auto contact = make<KPContact>();
    contact->setFirstName("Anna");
    contact->setAddresses(Array::create({ Value(KPAddress::addressWithLabel("home", "Weg 3", "Bremen", String(), String(), String())) }));

    auto find = KPTask::newTask<KPTask_FindLocation>(1);
    find->setOut("found");
    find->setIn("what");
    auto first = runTasks({ setVariables({ { "what", Value(place) } }), find });
    ASSERT_EQ(first->outcome.result, KPTaskResult::Success);
    // Without the multiple setting, the output is the first hit alone and not an array.
    EXPECT_EQ(first->variable("found").as<KPLocation>()->name(), String("Harbour"));
    // The result of this run is not looked at. What it was for is the second entry in the recorded
    // queries.
    runTasks({ setVariables({ { "what", Value(contact) } }), find });
    find->setFindMultipleLocations(true);
    auto all = runTasks({ setVariables({ { "what", Value("Kai 12, Hamburg") } }), find });
    ASSERT_TRUE(all->variable("found").as<Array>());
    EXPECT_EQ(all->variable("found").as<Array>()->count(), 3u);
    // One query for each run, in run order. Empty address parts are kept, so the contact's street
    // and city become "Weg 3, Bremen, , , ", without the label "home" or the name. Plain text
    // passes unchanged. This check must come before the local search below, which adds a query of
    // its own.
    EXPECT_EQ(m_search->queries, (std::vector<String> { "Kai 12, Hamburg, , 20457, Germany", "Weg 3, Bremen, , , ", "Kai 12, Hamburg" }));
    EXPECT_EQ(find->attributedDescription()->string(), String("Find geo locations for what address and assign them to found"));

    auto local = KPTask::newTask<KPTask_LocalSearch>(1);
    local->setIn("what");
    local->setOut("found");
    // An input that is neither text nor a place is searched by its text form, so the number 42
    // becomes "42".
    auto number = runTasks({ setVariables({ { "what", Value(42) } }), local });
    EXPECT_EQ(m_search->queries.back(), String("42"));
    EXPECT_EQ(number->variable("found").as<KPLocation>()->address()->street(), String("12 Kai"));
}

// A failed search is a failure for both tasks, whether or not Find Location shows it.
TEST_F(MapTaskTest, SearchErrorsFail)
{
    m_search->failure = "The network is down.";
    auto find = KPTask::newTask<KPTask_FindLocation>(1);
    find->setAddress("Kai 12");
    find->setOut("found");
    auto local = KPTask::newTask<KPTask_LocalSearch>(1);
    local->setQuery("coffee");
    // The element type is spelled out because the two tasks have different classes and the list
    // needs one common type.
    for (const RefPtr<KPTask>& task : { RefPtr<KPTask>(find), RefPtr<KPTask>(local) }) {
        auto result = runTasks({ task });
        EXPECT_EQ(result->outcome.result, KPTaskResult::Failed);
        EXPECT_EQ(result->context->failMessage(), String("The network is down."));
        EXPECT_FALSE(result->variable("found"));
    }
    KPMapSearchProvider::install(nullptr);
    auto none = runTasks({ local });
    EXPECT_EQ(none->outcome.result, KPTaskResult::Failed);
    // Back to the settings' service, which none is set for.
    EXPECT_EQ(none->context->failMessage(), String(KPGeocodingService::unsetMessage));

    // With neither query nor input the task succeeds, even though no search is installed at this
    // point and the run before it failed for that reason. Marking it mandatory turns the missing
    // result into a failure.
    auto empty = KPTask::newTask<KPTask_LocalSearch>(1);
    EXPECT_EQ(runTasks({ empty })->outcome.result, KPTaskResult::Success);
    empty->setMandatory(true);
    EXPECT_EQ(runTasks({ empty })->context->failMessage(), String("Mandatory task produced no result"));
}

TEST_F(MapTaskTest, TravelTime)
{
    auto route = KPTask::newTask<KPTask_RouteTravelTime>(1);
    EXPECT_EQ(route->transportType(), KPTask_RouteTravelTime::anyTransport);
    route->setIn("to");
    route->setOut("seconds");
    auto result = runTasks({ setVariables({ { "to", Value("48.8584,2.2945") } }), route });
    ASSERT_EQ(result->outcome.result, KPTaskResult::Success);
    EXPECT_EQ(result->variable("seconds").doubleValue(), 720);
    ASSERT_EQ(m_directions->requests.size(), 1u);
    // No source is set, so the request carries none; the empty field itself stands for the current
    // location.
    EXPECT_FALSE(m_directions->requests[0].source) << "the current location";
    EXPECT_DOUBLE_EQ(m_directions->requests[0].destination->latitude(), 48.8584);

    struct Case {
        Value variable;
        int64_t expected;
    };
    // A value for the variable counts only if it is a known type written plainly, as a number or
    // as digits. "2" and 4 are taken, while "5", "2.0" and "+2" leave the stored type 1 in force.
    const Case cases[] = { { Value("2"), 2 }, { Value(4), 4 }, { Value("5"), 1 }, { Value("2.0"), 1 }, { Value("+2"), 1 } };
    route->setTransportType(1);
    route->setTransportTypeVariable("by");
    for (const auto& testCase : cases) {
        runTasks({ setVariables({ { "to", Value(tower()) }, { "by", testCase.variable } }), route });
        EXPECT_EQ(m_directions->requests.back().transportType, testCase.expected) << testCase.variable.description().utf8();
    }

    // These setters take names of variables, not dates or places. The run below gives the
    // variables their values.
    route->setDepartureDate("leave");
    route->setArrivalDate("arrive");
    route->setSource("from");
    runTasks({ setVariables({ { "to", Value(tower()) }, { "from", Value("52.52,13.405") }, { "leave", Value(utc(2026, 5, 1, 8)) },
                   { "arrive", Value(utc(2026, 5, 1, 9)) } }),
        route });
    // This refers to an element of the growing list of requests, so it must not be used after
    // another run adds one.
    const auto& hinted = m_directions->requests.back();
    // When both dates are given, the arrival is sent and the departure is dropped. The description
    // below likewise mentions only the arrival.
    EXPECT_EQ(hinted.arrivalDate, std::optional<Date>(utc(2026, 5, 1, 9)));
    EXPECT_FALSE(hinted.departureDate);
    ASSERT_TRUE(hinted.source);
    EXPECT_DOUBLE_EQ(hinted.source->latitude(), 52.52);
    // The doubled words are right: the variables are called "from", "to" and "by". "Driving" is
    // the name of the stored type 1, shown beside the variable that may override it.
    EXPECT_EQ(route->attributedDescription()->string(),
        String("Calculate travel time from from to to by by=\"Driving\" and assign result to seconds. Arriving at arrive"));

    auto unknown = runTasks({ setVariables({ { "to", Value("the station") } }), route });
    EXPECT_EQ(unknown->outcome.result, KPTaskResult::Failed);
    EXPECT_EQ(unknown->context->failMessage(), String("Unable to get travel time. Destination is unknown."));
    // The provider's own text becomes the fail message with nothing put in front of it.
    m_directions->failure = "No route.";
    auto noRoute = runTasks({ setVariables({ { "to", Value(tower()) } }), route });
    EXPECT_EQ(noRoute->context->failMessage(), String("No route."));
    // Uninstalling also removes the failure set above, so the message now comes from the routing
    // service, which has not been set up.
    KPDirectionsProvider::install(nullptr);
    auto none = runTasks({ setVariables({ { "to", Value(tower()) } }), route });
    EXPECT_EQ(none->context->failMessage(), String(KPRoutingService::unsetMessage));
}

} // namespace
