#pragma once

// The ICU side of the time types. Include it from .cpp files only: it pulls in ICU's headers.

#include "time/TimeZone.h"
#include <cmath>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

namespace Orvex {

struct TimeZone::Impl {
    std::unique_ptr<icu::TimeZone> zone;
};

namespace ICU {

// ICU's calendars cover a few million years around the epoch; dates outside, and NaN or infinite
// intervals, are answered without asking ICU.
constexpr double maximumSeconds = 1.0e14;
inline bool isUsable(Date date)
{
    double interval = date.timeIntervalSinceReferenceDate();
    return std::isfinite(interval) && std::fabs(interval) < maximumSeconds;
}
inline UDate udate(Date date)
{
    return date.timeIntervalSince1970() * 1000.0;
}
inline Date date(UDate milliseconds)
{
    return Date::fromUnixTime(milliseconds / 1000.0);
}
inline icu::UnicodeString unicodeString(const String& text)
{
    return icu::UnicodeString(text.units(), static_cast<int32_t>(text.length()));
}
inline String string(const icu::UnicodeString& text)
{
    return String(std::u16string_view(text.getBuffer(), static_cast<size_t>(text.length())));
}
inline const icu::TimeZone& zone(const TimeZone& timeZone)
{
    return *timeZone.impl().zone;
}

} // namespace ICU
} // namespace Orvex
