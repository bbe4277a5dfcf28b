// The date format language and the calendar steps it sits on: any format text, any moment, any zone
// name must give a defined text without crashing or growing without bound.

#include "utilities/NSDateExtended.h"
#include <cstdint>
#include <cstring>
#include <string_view>

using namespace Orvex;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 10)
        return 0;
    double interval;
    std::memcpy(&interval, data, sizeof(interval));
    int32_t count = static_cast<int8_t>(data[8]) * 1000;
    uint8_t zoneLength = data[9] % 32;
    std::string_view rest(reinterpret_cast<const char*>(data + 10), size - 10);
    zoneLength = static_cast<uint8_t>(std::min<size_t>(zoneLength, rest.size()));
    String zoneName(rest.substr(0, zoneLength));
    String format(rest.substr(zoneLength));

    Date date(interval);
    RefPtr<TimeZone> zone = TimeZone::named(zoneName);
    String text = NSDateExtended::descriptionWithFormat(date, format, zone);
    if (text.length() > 64 * (format.length() + 64))
        __builtin_trap();
    NSDateExtended::descriptionWithFormat(date, "%" + format);
    NSDateExtended::descriptionWithFormat(date, "%%" + format);
    NSDateExtended::formatterStyle(format);
    NSDateExtended::incMonth(date, count);
    NSDateExtended::weekend(date);
    NSDateExtended::dateByClearingSecond(date);
    return 0;
}
