/*
 * Converts between a Date, counted in seconds from the 2001 reference date, and its text form in
 * UTC. Both directions pass through Unix seconds and a day number: format splits a day number into
 * year, month and day, and parse does the reverse. Fractions of a second travel as decimal digits
 * and become a double in combine, which both sides share, so format can try digits until they read
 * back as the same value. No state is kept between calls.
 */
#include "serialization/PropertyListDate.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace Orvex::PropertyListDate {

namespace {

// Days since 1970-01-01 of a proleptic Gregorian date, and back (the civil calendar algorithms).
int64_t daysFromCivil(int64_t year, unsigned month, unsigned day)
{
    // The year is taken to start in March, so a leap day falls at its end and January and February
    // belong to the year before. 2001-01-01 becomes year 2000, day of year 306, and gives day
    // 11323.
    year -= month <= 2;
    int64_t era = (year >= 0 ? year : year - 399) / 400;
    unsigned yearOfEra = static_cast<unsigned>(year - era * 400);
    unsigned dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + static_cast<int64_t>(dayOfEra) - 719468;
}

void civilFromDays(int64_t days, int64_t& year, unsigned& month, unsigned& day)
{
    days += 719468;
    // Eras are blocks of 400 years, or 146097 days; subtracting 146096 first makes the division
    // round down for negative days too.
    int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    unsigned dayOfEra = static_cast<unsigned>(days - era * 146097);
    unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // Months counted from March as 0: day of year 306 gives mp 10, which the next lines turn into
    // day 1 of month 1.
    unsigned mp = (5 * dayOfYear + 2) / 153;
    day = dayOfYear - (153 * mp + 2) / 5 + 1;
    month = mp < 10 ? mp + 3 : mp - 9;
    year = static_cast<int64_t>(yearOfEra) + era * 400 + (month <= 2);
}

constexpr int64_t secondsPerDay = 86400;
constexpr int64_t referenceDateUnixSeconds = 978307200;

// The reader and the writer combine whole seconds and fraction the same way, so the writer can check
// that its text reads back exactly.
double combine(int64_t wholeSecondsSinceReference, std::string_view fractionDigits)
{
    if (fractionDigits.empty())
        return static_cast<double>(wholeSecondsSinceReference);
    std::string text = "0.";
    text += fractionDigits;
    double fraction = 0;
    std::from_chars(text.data(), text.data() + text.size(), fraction);
    return static_cast<double>(wholeSecondsSinceReference) + fraction;
}

bool digits(std::string_view text, size_t at, size_t count, unsigned& out)
{
    if (at + count > text.size())
        return false;
    out = 0;
    for (size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        out = out * 10 + (text[i] - '0');
    }
    return true;
}

} // namespace

std::optional<std::string> format(Date date)
{
    double interval = date.timeIntervalSinceReferenceDate();
    if (!std::isfinite(interval))
        return std::nullopt;
    // Rounding down keeps the fraction from being negative: -0.75 becomes whole second -1 and
    // fraction 0.25, written 2000-12-31T23:59:59.25Z.
    double whole = std::floor(interval);
    // Years 1 to 9999: keeps the four-digit year of the format.
    constexpr double earliest = -63113904000.0; // 0001-01-01 after the reference date
    constexpr double latest = 252423993599.0; // 9999-12-31T23:59:59
    if (whole < earliest || whole > latest)
        return std::nullopt;
    int64_t seconds = static_cast<int64_t>(whole) + referenceDateUnixSeconds;
    // Rounds down before 1970 as well: second -1 gives day -1 and second of day 86399, where plain
    // division would give day 0.
    int64_t days = seconds >= 0 ? seconds / secondsPerDay : -((-seconds + secondsPerDay - 1) / secondsPerDay);
    int64_t secondOfDay = seconds - days * secondsPerDay;
    int64_t year;
    unsigned month;
    unsigned day;
    civilFromDays(days, year, month, day);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%04lld-%02u-%02uT%02lld:%02lld:%02lld", static_cast<long long>(year), month,
        day, static_cast<long long>(secondOfDay / 3600), static_cast<long long>(secondOfDay / 60 % 60),
        static_cast<long long>(secondOfDay % 60));
    // Copied out now because the loop below writes the fraction digits into the same buffer.
    std::string text = buffer;
    double fraction = interval - whole;
    if (fraction > 0) {
        std::string best;
        for (int precision = 1; precision <= 17; ++precision) {
            char* end = std::to_chars(buffer, buffer + sizeof buffer, fraction, std::chars_format::fixed, precision).ptr;
            std::string_view fractionDigits(buffer + 2, end); // after "0."
            if (buffer[0] != '0')
                continue; // rounded up to the next second: more digits
            best = fractionDigits;
            if (combine(static_cast<int64_t>(whole), fractionDigits) == interval)
                break;
        }
        while (!best.empty() && best.back() == '0')
            best.pop_back();
        if (!best.empty())
            text += "." + best;
    }
    text += 'Z';
    return text;
}

std::optional<Date> parse(std::string_view text)
{
    unsigned year, month, day, hour, minute, second;
    // Twenty characters is the length without a fraction, so the fixed positions and text[19]
    // below are in range.
    if (text.size() < 20 || !digits(text, 0, 4, year) || text[4] != '-' || !digits(text, 5, 2, month) || text[7] != '-'
        || !digits(text, 8, 2, day) || text[10] != 'T' || !digits(text, 11, 2, hour) || text[13] != ':'
        || !digits(text, 14, 2, minute) || text[16] != ':' || !digits(text, 17, 2, second))
        return std::nullopt;
    size_t position = 19;
    std::string_view fraction;
    if (text[position] == '.') {
        size_t start = ++position;
        while (position < text.size() && text[position] >= '0' && text[position] <= '9')
            ++position;
        fraction = text.substr(start, position - start);
        if (fraction.empty() || fraction.size() > 17)
            return std::nullopt;
    }
    // The size comparison comes first: digits that run to the end leave position at text.size(),
    // where indexing would go past the text.
    if (position + 1 != text.size() || text[position] != 'Z')
        return std::nullopt;
    // February allows 29 here; the leap-year test below refuses it in years such as 1900. The
    // month is checked before it indexes the table.
    static constexpr unsigned daysInMonth[] = { 31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };
    if (year < 1 || month < 1 || month > 12 || day < 1 || day > daysInMonth[month - 1] || hour > 23 || minute > 59
        || second > 59)
        return std::nullopt;
    bool leapYear = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    if (month == 2 && day == 29 && !leapYear)
        return std::nullopt;
    int64_t seconds = daysFromCivil(year, month, day) * secondsPerDay + hour * 3600 + minute * 60 + second;
    return Date(combine(seconds - referenceDateUnixSeconds, fraction));
}

} // namespace Orvex::PropertyListDate
