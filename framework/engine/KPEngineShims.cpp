#include "engine/KPEngineShims.h"

#include "net/URLCharacterSet.h"
#include "runtime/Exception.h"
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <random>
#include <sys/random.h>
#include <unicode/datefmt.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

using namespace Orvex;

namespace KPEngineShims {

String newUUID()
{
    uint8_t bytes[16];
    size_t filled = 0;
    while (filled < sizeof(bytes)) {
        ssize_t got = getrandom(bytes + filled, sizeof(bytes) - filled, 0);
        if (got > 0) {
            filled += static_cast<size_t>(got);
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        thread_local std::mt19937_64 generator { std::random_device {}() };
        for (; filled < sizeof(bytes); ++filled)
            bytes[filled] = static_cast<uint8_t>(generator());
    }
    bytes[6] = (bytes[6] & 0x0F) | 0x40;
    bytes[8] = (bytes[8] & 0x3F) | 0x80;
    static const char16_t digits[] = u"0123456789ABCDEF";
    std::u16string out;
    out.reserve(36);
    for (size_t i = 0; i < sizeof(bytes); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            out.push_back(u'-');
        out.push_back(digits[bytes[i] >> 4]);
        out.push_back(digits[bytes[i] & 15]);
    }
    return String(std::move(out));
}

bool isUUIDShaped(const String& text)
{
    auto units = text.view();
    if (units.size() != 36)
        return false;
    for (size_t i = 0; i < units.size(); ++i) {
        char16_t c = units[i];
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != u'-')
                return false;
        } else if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'))) {
            return false;
        }
    }
    return true;
}

String urlEncode(const String& text)
{
    if (text.isNull())
        return text;
    String encoded = addingPercentEncoding(text, URLCharacterSet::urlFragmentAllowed());
    return encoded.isNull() ? text : encoded;
}

Value parseInt(const String& text)
{
    if (text.isEmpty())
        return {};
    std::string utf8 = text.utf8();
    errno = 0;
    char* end = nullptr;
    long long number = std::strtoll(utf8.c_str(), &end, 10);
    if (errno || end != utf8.c_str() + utf8.size() || number < INT32_MIN || number > INT32_MAX)
        return {};
    auto narrow = static_cast<int32_t>(number);
    if (String::number(static_cast<int64_t>(narrow)).view() != text.view())
        return {};
    return Value(narrow);
}

String unQuote(const String& text)
{
    if (text.isNull())
        return {};
    String trimmed = text.trimmed();
    auto units = trimmed.view();
    if (!units.empty() && units.front() == u'"')
        units.remove_prefix(1);
    if (!units.empty() && units.back() == u'"')
        units.remove_suffix(1);
    return String(units);
}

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
    return isDateObject(value) ? readKey(value, "datePickerMode").longLongValue() : -1;
}

String timeZoneWithSecondsFromGMT(int64_t seconds)
{
    if (std::llabs(seconds) > 18 * 3600)
        return {};
    if (!seconds)
        return "GMT";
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
    return icu::DateFormat::kNone;
}

String dateDescriptionWithFormat(Date date, const String& format, const String& timeZone)
{
    if (!std::isfinite(date.timeIntervalSinceReferenceDate()) || format.length() > 4096)
        return String::empty();
    icu::Locale locale = icu::Locale::getDefault();
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::DateFormat> formatter;
    if (format.startsWith("%%")) {
        formatter = std::make_unique<icu::SimpleDateFormat>(unicode(format.substring(2)), locale, status);
    } else if (format.startsWith("%")) {
        String styles = format.substring(1);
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
    if (U_FAILURE(status) || !formatter)
        return String::empty();
    if (!timeZone.isNull()) {
        std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone(unicode(timeZone)));
        if (zone && *zone != icu::TimeZone::getUnknown())
            formatter->adoptTimeZone(zone.release());
    }
    icu::UnicodeString text;
    icu::FieldPosition position;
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
