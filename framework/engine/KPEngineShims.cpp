/*
 * Reads dates, picker modes and time zones out of loosely typed values and formats dates with ICU.
 * Date objects and time zones are recognised by class name and read by key, so their types need
 * not be known here. Input that cannot be used gives no value, null or empty text instead of an
 * exception from a key read.
 */
#include "engine/KPEngineShims.h"

#include "runtime/Exception.h"
#include <cmath>
#include <cstdlib>
#include <memory>
#include <unicode/datefmt.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

using namespace Orvex;

namespace KPEngineShims {

// Walks up the superclasses, so an instance of a subclass counts too.
static bool isNamed(const Value& value, const char* className)
{
    for (const ClassInfo* info = value.classInfo(); info; info = info->superclass()) {
        if (info->name() == className)
            return true;
    }
    return false;
}

bool isDateObject(const Value& value)
{
    return value.isObject() && isNamed(value, "KPDate");
}

static Value readKey(const Value& value, const char* key)
{
    // A key the object does not answer reads as null, which lets callers test the value's type
    // instead of catching.
    try {
        return value.valueForKey(key);
    } catch (const Exception&) {
        return {};
    }
}

std::optional<Date> dateValue(const Value& value)
{
    if (value.isDate())
        return value.date();
    if (isDateObject(value)) {
        Value interval = readKey(value, "timeInterval");
        if (interval.isNumber())
            return Date(interval.doubleValue());
    }
    return std::nullopt;
}

int64_t datePickerMode(const Value& value)
{
    // -1 stands for a value that is not a date object.
    return isDateObject(value) ? readKey(value, "datePickerMode").longLongValue() : -1;
}

String timeZoneWithSecondsFromGMT(int64_t seconds)
{
    // The limit itself is allowed: 64800 seconds pass, 64801 give null.
    if (std::llabs(seconds) > 18 * 3600)
        return {};
    if (!seconds)
        return "GMT";
    // The sign is written apart from the digits, so hours and minutes are worked out on the
    // magnitude: -12600 gives 3 hours and 1800 / 60 = 30 minutes, hence GMT-03:30. Seconds left
    // over are dropped, so 3661 gives GMT+01:01.
    int64_t magnitude = std::llabs(seconds);
    char buffer[32];
    snprintf(buffer, sizeof buffer, "GMT%c%02lld:%02lld", seconds < 0 ? '-' : '+',
        static_cast<long long>(magnitude / 3600), static_cast<long long>((magnitude % 3600) / 60));
    return String(buffer);
}

String timeZoneIdentifier(const Value& value)
{
    if (!value.isObject() || !isNamed(value, "NSTimeZone"))
        return {};
    return readKey(value, "name").string();
}

static icu::UnicodeString unicode(const String& text)
{
    auto units = text.view();
    return icu::UnicodeString(units.data(), static_cast<int32_t>(units.size()));
}

static icu::DateFormat::EStyle styleForLetter(const String& letter)
{
    String lower = letter.trimmed().lowercased();
    if (lower == "s")
        return icu::DateFormat::kShort;
    if (lower == "m")
        return icu::DateFormat::kMedium;
    if (lower == "l")
        return icu::DateFormat::kLong;
    if (lower == "f")
        return icu::DateFormat::kFull;
    // Besides "n", an unknown or empty letter also ends here and leaves its part out.
    return icu::DateFormat::kNone;
}

String dateDescriptionWithFormat(Date date, const String& format, const String& timeZone)
{
    if (!std::isfinite(date.timeIntervalSinceReferenceDate()) || format.length() > 4096)
        return String::empty();
    icu::Locale locale = icu::Locale::getDefault();
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::DateFormat> formatter;
    // The double sign must be tested first, because such a format also starts with a single one.
    if (format.startsWith("%%")) {
        formatter = std::make_unique<icu::SimpleDateFormat>(unicode(format.substring(2)), locale, status);
    } else if (format.startsWith("%")) {
        String styles = format.substring(1);
        // "%s,m" leaves "s,m": the comma is at 1, so the date is short and the time medium. "%s"
        // has no comma and shows no time; "%,s" has an empty date letter and shows only the time.
        // Text after a second comma is ignored.
        int32_t comma = styles.find(u',');
        auto dateStyle = styleForLetter(comma < 0 ? styles : styles.substring(0, comma));
        auto timeStyle = icu::DateFormat::kNone;
        if (comma >= 0) {
            String rest = styles.substring(comma + 1);
            int32_t next = rest.find(u',');
            timeStyle = styleForLetter(next < 0 ? rest : rest.substring(0, next));
        }
        if (dateStyle == icu::DateFormat::kNone && timeStyle == icu::DateFormat::kNone)
            return String::empty();
        formatter.reset(icu::DateFormat::createDateTimeInstance(dateStyle, timeStyle, locale));
    } else {
        return String::empty();
    }
    // A bad pattern shows up in the status, while the style factory reports failure as a null
    // formatter.
    if (U_FAILURE(status) || !formatter)
        return String::empty();
    if (!timeZone.isNull()) {
        std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone(unicode(timeZone)));
        // ICU answers an identifier it does not know with its unknown zone, not with null. In that
        // case the formatter keeps the default zone. The formatter takes ownership of the zone,
        // hence the release.
        if (zone && *zone != icu::TimeZone::getUnknown())
            formatter->adoptTimeZone(zone.release());
    }
    icu::UnicodeString text;
    icu::FieldPosition position;
    // ICU counts time in milliseconds since 1970.
    double milliseconds = date.timeIntervalSince1970() * 1000.0;
    formatter->format(milliseconds, text, position);
    if (text.isBogus())
        return String::empty();
    return String(std::u16string_view(text.getBuffer(), static_cast<size_t>(text.length())));
}

String localizedDateDescription(Date date)
{
    return dateDescriptionWithFormat(date, "%s,s", {});
}

} // namespace KPEngineShims
