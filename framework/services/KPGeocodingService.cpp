/*
 * Turns texts into map items and points into placemarks by asking an HTTP service and reading its
 * JSON. Both public functions go through askService, which yields either a value or a reason, and
 * then pick fields out of the answer with the same small helpers. Those helpers accept a missing
 * dictionary and give empty text, so a sparse answer yields fewer fields instead of a failure.
 * Nothing is kept between calls; the host is read from the settings for every request.
 */
#include "services/KPGeocodingService.h"

#include "model/KPSettings.h"
#include "net/URL.h"
#include "net/URLLoader.h"
#include "runtime/Array.h"
#include "runtime/Data.h"
#include "runtime/Dictionary.h"
#include "runtime/Format.h"
#include "runtime/NumberText.h"
#include "serialization/JSONReader.h"
#include "services/KPServiceAddress.h"
#include "tasks/textweb/KPWebDocuments.h"
#include <optional>

using namespace Orvex;

namespace KPGeocodingService {

const char* const unsetMessage
    = "No geocoding service is set up: set \"geocodingServiceHost\" to the address of a Nominatim-compatible service.";

namespace {

// How long a lookup may wait for the service without progress.
constexpr double geocodingTimeout = 20;

// The service's answer to the path and query, as JSON; nil with the reason.
Value askService(const String& pathAndQuery, String& error)
{
    // The host is looked up per request, so a changed setting takes effect with the next lookup.
    String base = KPServiceAddress::baseLink(KPSettings::getInstance().geocodingServiceHost(), unsetMessage, &error);
    if (base.isNull())
        return {};
    RefPtr<URL> url = URL::create(base + pathAndQuery);
    if (!url) {
        error = "The geocoding service's address is not valid.";
        return {};
    }
    URLRequest request(url, geocodingTimeout);
    request.setValue("application/json", "Accept");
    URLLoadResult result = URLLoader::sendSynchronousRequest(request);
    if (result.error) {
        error = format("The geocoding service cannot be reached: %@", { result.error->localizedDescription() });
        return {};
    }
    // Without a response the status counts as 0, which falls outside 200 to 299 and is refused
    // below together with an answer that has no data.
    int32_t status = result.response ? result.response->statusCode() : 0;
    if (status < 200 || status >= 300 || !result.data) {
        error = format("The geocoding service answered with status %d.", { Value(status) });
        return {};
    }
    Value json = JSONReader::read(*result.data);
    if (!json) {
        error = "The geocoding service's answer is not JSON.";
        return {};
    }
    return json;
}

// Tries the keys in the order given and returns the first text that is not blank, trimmed. Values
// that are not strings are passed over, and null fields give a null text.
String textOf(const Dictionary* fields, std::initializer_list<const char*> keys)
{
    if (!fields)
        return {};
    for (const char* key : keys) {
        Value value = fields->get(key);
        if (value.isString() && !value.string().trimmed().isEmpty())
            return value.string().trimmed();
    }
    return {};
}

// Accepts a number or a text, since Nominatim writes its coordinates as JSON strings.
std::optional<double> degreesOf(const Value& value)
{
    if (value.isNumber())
        return value.doubleValue();
    if (!value.isString())
        return std::nullopt;
    std::string text = value.string().utf8();
    size_t consumed = 0;
    double parsed = NumberText::parseDouble(text, &consumed);
    // The whole text must be a number: with "52.5" all 4 characters are consumed and 52.5 is
    // returned, while "52.5N" has 5 and an empty text consumes none, so both give nothing.
    return consumed && consumed == text.size() ? std::optional<double>(parsed) : std::nullopt;
}

// A place's own name, else the first part of its full name.
String placeName(const Dictionary& place)
{
    String name = textOf(&place, { "name" });
    if (!name.isEmpty())
        return name;
    String full = textOf(&place, { "display_name" });
    // "Old Mill, Hill Road, Northtown" gives "Old Mill"; a full name without a comma is used
    // whole.
    int32_t comma = full.find(u',');
    return comma < 0 ? full : full.substring(0, size_t(comma)).trimmed();
}

// The order in both key lists is the order of preference: an address with both "city" and "suburb"
// is placed in the city.
const char* const roadKeys[] = { "road", "pedestrian", "footway", "street", "residential", "path" };
const char* const localityKeys[] = { "city", "town", "village", "hamlet", "municipality", "suburb" };

String firstOf(const Dictionary* fields, const char* const* keys, size_t count)
{
    for (size_t index = 0; index < count; ++index) {
        if (String text = textOf(fields, { keys[index] }); !text.isEmpty())
            return text;
    }
    return {};
}

// Builds one map item, or null when either coordinate is missing or unreadable, because a place
// without a position cannot be put on a map. The name is set even when it is empty; the other
// texts are left out when empty, so readers must expect absent keys.
RefPtr<Dictionary> mapItem(const Dictionary& place)
{
    auto latitude = degreesOf(place.get("lat"));
    auto longitude = degreesOf(place.get("lon"));
    if (!latitude || !longitude)
        return nullptr;
    auto* address = place.get("address").asDictionary();
    auto* extra = place.get("extratags").asDictionary();
    auto item = Dictionary::create({ { "name", Value(placeName(place)) }, { "latitude", Value(*latitude) }, { "longitude", Value(*longitude) } });
    auto add = [&](const char* key, const String& text) {
        if (!text.isEmpty())
            item->set(key, Value(text));
    };
    add("thoroughfare", firstOf(address, roadKeys, std::size(roadKeys)));
    add("subThoroughfare", textOf(address, { "house_number" }));
    add("locality", firstOf(address, localityKeys, std::size(localityKeys)));
    add("administrativeArea", textOf(address, { "state" }));
    add("postalCode", textOf(address, { "postcode" }));
    add("country", textOf(address, { "country" }));
    add("phone", textOf(extra, { "phone", "contact:phone" }));
    add("url", textOf(extra, { "website", "contact:website", "url" }));
    return item;
}

} // namespace

RefPtr<Array> search(const String& query, String& error)
{
    // Encoding the query keeps a character such as "&" or "#" in it from ending the q parameter
    // early.
    Value json = askService("/search?format=jsonv2&addressdetails=1&extratags=1&limit=10&q=" + KPWebDocuments::encodeQueryComponent(query), error);
    if (!json)
        return nullptr;
    auto* places = json.asArray();
    if (!places) {
        error = "The geocoding service's answer is not a list of places.";
        return nullptr;
    }
    // An empty list means that the service found nothing usable; null is kept for failures, where
    // the error holds the reason. Entries that are no dictionary or have no position are dropped
    // without an error.
    auto items = Array::create();
    for (const Value& place : *places) {
        if (auto* fields = place.asDictionary()) {
            if (auto item = mapItem(*fields))
                items->append(Value(item));
        }
    }
    return items;
}

ReverseGeocodeResult reverseGeocode(GeoCoordinate coordinate)
{
    ReverseGeocodeResult result;
    String error;
    // Fixed decimals keep tiny values out of exponent notation: 0.00001 is sent as 0.0000100.
    // Seven decimals are about a centimetre of latitude.
    Value json = askService(format("/reverse?format=jsonv2&addressdetails=1&lat=%.7f&lon=%.7f", { Value(coordinate.latitude), Value(coordinate.longitude) }), error);
    auto* place = json.asDictionary();
    // A failed request and JSON of another shape both end here; only the first has filled the
    // error text, which is then passed on.
    if (!place) {
        result.error = GeocodeError { GeocodeError::Unavailable, error.isEmpty() ? String("The geocoding service's answer is not a place.") : error };
        return result;
    }
    // The service can answer successfully and still report that it knows no place, so this is told
    // apart from being unavailable.
    if (place->get("error")) {
        result.error = GeocodeError { GeocodeError::NoResult, place->get("error").description() };
        return result;
    }
    auto* address = place->get("address").asDictionary();
    auto parts = Dictionary::create();
    auto add = [&](const char* key, const String& text) {
        if (!text.isEmpty())
            parts->set(key, Value(text));
    };
    String road = firstOf(address, roadKeys, std::size(roadKeys));
    String number = textOf(address, { "house_number" });
    // "12" and "Hill Road" become "12 Hill Road"; when one is missing the other stands alone, and
    // when both are, no street is set.
    add("Street", number.isEmpty() ? road : road.isEmpty() ? number : number + " " + road);
    add("City", firstOf(address, localityKeys, std::size(localityKeys)));
    add("State", textOf(address, { "state" }));
    add("ZIP", textOf(address, { "postcode" }));
    add("Country", textOf(address, { "country" }));
    add("CountryCode", textOf(address, { "country_code" }).uppercased());
    auto latitude = degreesOf(place->get("lat"));
    auto longitude = degreesOf(place->get("lon"));
    // The placemark sits where the service located the place, which may differ from the point
    // asked about. Unless both coordinates can be read, the asked point is used, so the two
    // sources are never mixed.
    GeoCoordinate at = latitude && longitude ? GeoCoordinate { *latitude, *longitude } : coordinate;
    result.placemarks.push_back(Placemark::create(at, parts, placeName(*place)));
    return result;
}

} // namespace KPGeocodingService
