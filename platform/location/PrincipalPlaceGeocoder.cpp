#include "location/PrincipalPlaceGeocoder.h"

#include "core/NeverDestroyed.h"
#include "location/TimeZoneLookup.h"
#include <cstdlib>
#include <fstream>
#include <string>
#include <unordered_map>

namespace Orvex {

namespace {

// ISO 3166 codes to country names, read once from the zone database's table. Never destroyed: the
// geocoding thread may still read it while the process exits.
const std::unordered_map<std::string, std::string>& countryNames()
{
    static const NeverDestroyed<std::unordered_map<std::string, std::string>> names([] {
        std::unordered_map<std::string, std::string> read;
        const char* folder = std::getenv("TZDIR");
        std::ifstream table(std::string(folder && *folder ? folder : "/usr/share/zoneinfo") + "/iso3166.tab");
        std::string line;
        while (std::getline(table, line)) {
            size_t tab = line.find('\t');
            if (line.empty() || line[0] == '#' || tab == std::string::npos)
                continue;
            read.emplace(line.substr(0, tab), line.substr(tab + 1));
        }
        return read;
    }());
    return names.get();
}

// "America/Argentina/Buenos_Aires" gives "Buenos Aires".
String cityOfZone(const String& zone)
{
    std::vector<String> parts = zone.split("/");
    return parts.empty() ? String() : parts.back().replaceAll("_", " ");
}

} // namespace

ReverseGeocodeResult PrincipalPlaceGeocoder::reverseGeocode(GeoCoordinate coordinate)
{
    ReverseGeocodeResult result;
    auto place = TimeZoneLookup::nearestPrincipalPlace(coordinate);
    if (!place || place->distance > cityDistance) {
        result.error = GeocodeError { GeocodeError::NoResult, "No city is known near the location" };
        return result;
    }
    String city = cityOfZone(place->zone);
    auto address = Dictionary::create({ { "City", Value(city) } });
    // The table lists the country of the principal place first.
    if (!place->countryCodes.empty()) {
        const String& code = place->countryCodes.front();
        address->set("CountryCode", Value(code));
        auto name = countryNames().find(code.utf8());
        if (name != countryNames().end())
            address->set("Country", Value(String(name->second)));
    }
    result.placemarks.push_back(Placemark::create(coordinate, address, city));
    return result;
}

} // namespace Orvex
