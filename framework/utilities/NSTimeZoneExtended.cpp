/*
 * Formats a time zone's offset from GMT as text and offers it to expressions as a property of the
 * TimeZone class.
 */
#include "utilities/NSTimeZoneExtended.h"

#include "runtime/ClassBuilder.h"
#include "runtime/Format.h"

using namespace Orvex;

namespace NSTimeZoneExtended {

String gmtName(const TimeZone& timeZone)
{
    int64_t seconds = timeZone.secondsFromGMT();
    // The sign is taken off first so that division and remainder stay non-negative: -12600 seconds
    // gives 210 minutes and "GMT-3:30".
    int64_t minutes = (seconds < 0 ? -seconds : seconds) / 60;
    // An offset of less than a minute counts as zero and gets "+", so "GMT-0" cannot appear.
    int32_t sign = seconds < 0 && minutes ? '-' : '+';
    if (minutes % 60 == 0)
        return format("GMT%c%lld", { sign, minutes / 60 });
    return format("GMT%c%lld:%02lld", { sign, minutes / 60, minutes % 60 });
}

} // namespace NSTimeZoneExtended

namespace {

const bool s_registeredNSTimeZoneExtended = ClassInfo::addCategory(&TimeZone::staticClass, [](ClassInfo&) {
    PropertyInfo property;
    property.name = "gmtName";
    property.typeEncoding = ValueTraits<String>::encoding();
    property.getter = [](const Value& self) -> Value {
        auto* zone = self.as<TimeZone>();
        return zone ? Value(NSTimeZoneExtended::gmtName(*zone)) : Value();
    };
    TimeZone::staticClass().addProperty(std::move(property));
});

} // namespace
