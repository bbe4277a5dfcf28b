/*
 * Finds the nearest listed place and the time zone for a coordinate from the "zone1970.tab" table
 * of the system's zone database. The table is parsed into memory on first use, and each query
 * scans it whole for the smallest distance. The zone of the place found is preferred; when none is
 * near enough or its zone cannot be loaded, one is computed from the longitude. Without a readable
 * table, valid coordinates take that second path.
 */
#include "location/TimeZoneLookup.h"

#include "core/NeverDestroyed.h"
#include "runtime/String.h"
#include "time/TimeZone.h"
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace Orvex::TimeZoneLookup {

namespace {

struct ZonePlace {
    GeoCoordinate place;
    std::string zone;
    // The first column as it stands, codes separated by commas; nearestPrincipalPlace splits it.
    std::string countryCodes;
};

// In metres: a place 1500 km away or farther is not considered.
constexpr double nearestZoneLimit = 1'500'000;

// "+DDMM" or "+DDMMSS" degrees of latitude (two digits) or longitude (three).
std::optional<double> readDegrees(const std::string& text, size_t degreeDigits)
{
    // A sign, the degrees, two digits of minutes and perhaps two of seconds: 5 or 7 characters for
    // a latitude, 6 or 8 for a longitude.
    if (text.size() != 1 + degreeDigits + 2 && text.size() != 1 + degreeDigits + 4)
        return std::nullopt;
    if (text[0] != '+' && text[0] != '-')
        return std::nullopt;
    for (size_t i = 1; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9')
            return std::nullopt;
    }
    double degrees = std::stoi(text.substr(1, degreeDigits));
    double minutes = std::stoi(text.substr(1 + degreeDigits, 2));
    double seconds = text.size() > 1 + degreeDigits + 2 ? std::stoi(text.substr(1 + degreeDigits + 2, 2)) : 0;
    double value = degrees + minutes / 60 + seconds / 3600;
    // The sign is applied last, so that "-0030" gives -0.5 although its degrees are zero.
    return text[0] == '-' ? -value : value;
}

std::optional<GeoCoordinate> readPlace(const std::string& text)
{
    // The search starts behind the latitude's own sign: "+4852+00220" splits into "+4852" and
    // "+00220", which read as 48.8667 and 2.3333.
    size_t split = text.find_first_of("+-", 1);
    if (split == std::string::npos)
        return std::nullopt;
    auto latitude = readDegrees(text.substr(0, split), 2);
    auto longitude = readDegrees(text.substr(split), 3);
    if (!latitude || !longitude)
        return std::nullopt;
    return GeoCoordinate { *latitude, *longitude };
}

std::string zoneDatabaseFolder()
{
    const char* folder = std::getenv("TZDIR");
    return folder && *folder ? folder : "/usr/share/zoneinfo";
}

// Read once: the table changes only with the system's zone database. Never destroyed: the geocoding
// thread may still read it while the process exits.
const std::vector<ZonePlace>& zonePlaces()
{
    static const NeverDestroyed<std::vector<ZonePlace>> places([] {
        std::vector<ZonePlace> read;
        // A file that cannot be opened yields no lines, and the list stays empty for the life of
        // the process.
        std::ifstream table(zoneDatabaseFolder() + "/zone1970.tab");
        std::string line;
        while (std::getline(table, line)) {
            if (line.empty() || line[0] == '#')
                continue;
            size_t first = line.find('\t');
            size_t second = first == std::string::npos ? first : line.find('\t', first + 1);
            // Code, coordinate and zone are required, so a line needs two tabs. The third tab is
            // optional, since the column behind it may be absent.
            if (second == std::string::npos)
                continue;
            size_t third = line.find('\t', second + 1);
            auto place = readPlace(line.substr(first + 1, second - first - 1));
            std::string zone = line.substr(second + 1, third == std::string::npos ? std::string::npos : third - second - 1);
            if (place && !zone.empty())
                read.push_back({ *place, zone, line.substr(0, first) });
        }
        return read;
    }());
    return places.get();
}

// The great-circle distance; the ordering of near places is all that matters here.
double roughDistance(GeoCoordinate a, GeoCoordinate b)
{
    constexpr double radians = M_PI / 180;
    double dLatitude = (b.latitude - a.latitude) * radians;
    double dLongitude = (b.longitude - a.longitude) * radians;
    double h = std::sin(dLatitude / 2) * std::sin(dLatitude / 2)
        + std::cos(a.latitude * radians) * std::cos(b.latitude * radians) * std::sin(dLongitude / 2) * std::sin(dLongitude / 2);
    // Rounding can lift h slightly above 1 for points on opposite sides of the globe, and asin
    // would then return NaN.
    return 2 * 6'371'008.8 * std::asin(std::sqrt(std::min(1.0, h)));
}

RefPtr<TimeZone> nauticalZone(double longitude)
{
    // Each zone spans 15 degrees around its middle: 151.2 gives 10 and so "Etc/GMT-10", -70 gives
    // -5 and so "Etc/GMT+5".
    int hours = static_cast<int>(std::lround(longitude / 15));
    if (hours == 0)
        return TimeZone::named("Etc/GMT");
    // The database's signs are reversed: "Etc/GMT-1" is one hour ahead of GMT.
    std::string name = "Etc/GMT" + std::string(hours > 0 ? "-" : "+") + std::to_string(std::abs(hours));
    return TimeZone::named(String(name));
}

} // namespace

std::optional<PrincipalPlace> nearestPrincipalPlace(GeoCoordinate coordinate)
{
    // The comparisons are negated so that NaN, for which each comparison is false, is rejected as
    // well.
    if (!(std::fabs(coordinate.latitude) <= 90) || !(std::fabs(coordinate.longitude) <= 180))
        return std::nullopt;
    const ZonePlace* nearest = nullptr;
    // Starting at the limit makes one comparison serve as both cutoff and search for the minimum.
    // Of places equally far away, the first in the table is kept.
    double nearestDistance = nearestZoneLimit;
    for (const auto& place : zonePlaces()) {
        double distance = roughDistance(coordinate, place.place);
        if (distance < nearestDistance) {
            nearestDistance = distance;
            nearest = &place;
        }
    }
    if (!nearest)
        return std::nullopt;
    PrincipalPlace found { nearest->place, String(nearest->zone), {}, nearestDistance };
    // The order of the table is kept, which PrincipalPlaceGeocoder relies on when it takes the
    // first code as the country.
    for (const String& code : String(nearest->countryCodes).split(","))
        found.countryCodes.push_back(code);
    return found;
}

RefPtr<TimeZone> timeZoneForCoordinate(GeoCoordinate coordinate)
{
    if (!(std::fabs(coordinate.latitude) <= 90) || !(std::fabs(coordinate.longitude) <= 180))
        return nullptr;
    if (auto nearest = nearestPrincipalPlace(coordinate)) {
        // The table may name a zone that cannot be loaded; the longitude then decides, as it does
        // far from every place.
        if (auto zone = TimeZone::named(nearest->zone))
            return zone;
    }
    return nauticalZone(coordinate.longitude);
}

} // namespace Orvex::TimeZoneLookup
