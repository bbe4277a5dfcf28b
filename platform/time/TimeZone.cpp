/*
 * Finds time zones and answers questions about them through ICU. The factories end in an ICU zone
 * owned by a TimeZone, or in null when there is none; the lookup of the system's zone tries its
 * sources in turn and ends with GMT. A $TZ value that ICU does not know as an identifier is read
 * as a POSIX rule. The queries pass a moment in UTC to the ICU zone, while equality rests on the
 * name alone.
 */
#include "time/TimeZone.h"

#include "runtime/ClassBuilder.h"
#include "runtime/Format.h"
#include "time/ICUSupport.h"
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <unicode/simpletz.h>
#include <unicode/tzfmt.h>
#include <unistd.h>

namespace Orvex {

// clang-format off
ORVEX_DEFINE_CLASS_NAMED(TimeZone, "NSTimeZone",
    b.property<&TimeZone::name>("name");
    b.property<&TimeZone::abbreviation>("abbreviation");
    b.property<&TimeZone::secondsFromGMT>("secondsFromGMT");
    b.property<&TimeZone::isDaylightSavingTime>("daylightSavingTime"))
// clang-format on

namespace {

// The limit is 64800 seconds and is itself allowed. In milliseconds that is 64800000, which fits
// the 32-bit offset ICU takes.
constexpr int64_t maximumOffset = 18 * 3600;

// ICU answers an identifier it does not know with a zone of this name instead of null, so the name
// has to be checked.
bool isUnknown(const icu::TimeZone& zone)
{
    icu::UnicodeString id;
    zone.getID(id);
    return id == icu::UnicodeString(u"Etc/Unknown");
}

// Takes ownership of the zone. It goes into the Impl before the check, so an unknown zone is freed
// on the early return. The name is read back from ICU, which writes custom offsets in its own
// form: "GMT+5:30" becomes "GMT+05:30".
RefPtr<TimeZone> adopt(icu::TimeZone* zone)
{
    if (!zone)
        return nullptr;
    auto impl = std::make_unique<TimeZone::Impl>();
    impl->zone.reset(zone);
    if (isUnknown(*impl->zone))
        return nullptr;
    icu::UnicodeString id;
    impl->zone->getID(id);
    return make<TimeZone>(ICU::string(id), std::move(impl));
}

// The zone identifier in a path into the zone database ("/usr/share/zoneinfo/posix/Europe/Berlin").
std::string identifierInPath(std::string_view path)
{
    size_t found = path.rfind("zoneinfo/");
    if (found == std::string_view::npos)
        return {};
    // 9 is the length of "zoneinfo/". The search runs from the end, so relative links such as
    // "../usr/share/zoneinfo/Europe/Berlin" work as well.
    path.remove_prefix(found + 9);
    for (std::string_view prefix : { "posix/", "right/" }) {
        if (path.starts_with(prefix))
            path.remove_prefix(prefix.size());
    }
    return std::string(path);
}

// Reads the POSIX form of $TZ ("CET-1CEST,M3.5.0,M10.5.0/3"): zone names, offsets west of GMT, and the
// rules of the daylight-saving change as Mm.w.d, Jn or n with an optional time.
class PosixRuleReader {
public:
    // The reader keeps only a view, so the text must outlive it.
    explicit PosixRuleReader(std::string_view text) : m_text(text) { }

    // Reads from left to right and gives null at the first part that does not fit.
    // "CET-1CEST,M3.5.0,M10.5.0/3" has the standard offset -3600, so raw is 3600 and daylight
    // 7200. It starts on the last Sunday of March at 7200 seconds and ends on the last Sunday of
    // October at 10800.
    std::unique_ptr<icu::TimeZone> read(const String& identifier)
    {
        if (!name())
            return nullptr;
        auto standard = offset();
        if (!standard)
            return nullptr;
        // POSIX counts offsets west of GMT as positive and ICU counts them east, hence the change
        // of sign here and for the daylight offset.
        int32_t raw = -*standard;
        if (atEnd())
            return std::make_unique<icu::SimpleTimeZone>(raw * 1000, ICU::unicodeString(identifier));
        if (!name())
            return nullptr;
        // Daylight time is one hour ahead unless the text gives its own offset before the comma.
        int32_t daylight = raw + 3600;
        if (!atEnd() && peek() != ',') {
            auto given = offset();
            if (!given)
                return nullptr;
            daylight = -*given;
        }
        // Without rules the zone follows the United States' ones, as the C library does.
        Rule start { 2, 2, 1, 7200 };
        // Months count from 0: these are the second Sunday of March and the first Sunday of
        // November, both at 2:00.
        Rule end { 10, 1, 1, 7200 };
        if (!atEnd()) {
            if (!consume(',') || !rule(start) || !consume(',') || !rule(end) || !atEnd())
                return nullptr;
        }
        // Daylight time must be ahead of standard time here. Other rules are refused, and the
        // caller falls back to a fixed offset.
        if (daylight - raw <= 0)
            return nullptr;
        UErrorCode status = U_ZERO_ERROR;
        auto zone = std::make_unique<icu::SimpleTimeZone>(raw * 1000, ICU::unicodeString(identifier), start.month,
            start.week, start.weekday, start.seconds * 1000, end.month, end.week, end.weekday, end.seconds * 1000,
            (daylight - raw) * 1000, status);
        return U_SUCCESS(status) ? std::move(zone) : nullptr;
    }

private:
    // An ICU rule: month 0-11, and either week (1-4, -1 for the last) and weekday (1 Sunday to 7), or a
    // day of the month with weekday 0; the wall time of the change in seconds.
    struct Rule {
        int8_t month;
        int8_t week;
        int8_t weekday;
        int32_t seconds;
    };

    bool atEnd() const { return m_position >= m_text.size(); }
    // The null character at the end matches no letter, digit or separator, so the loops below stop
    // there without a bounds check of their own.
    char peek() const { return atEnd() ? '\0' : m_text[m_position]; }
    bool consume(char c)
    {
        if (peek() != c)
            return false;
        ++m_position;
        return true;
    }
    static bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
    static bool isDigit(char c) { return c >= '0' && c <= '9'; }

    // A name has at least three characters. In the quoted form the two brackets count too, so
    // "<+03>" just reaches the minimum of 5.
    bool name()
    {
        size_t start = m_position;
        if (consume('<')) {
            while (!atEnd() && peek() != '>')
                ++m_position;
            return consume('>') && m_position - start >= 5;
        }
        while (isLetter(peek()))
            ++m_position;
        return m_position - start >= 3;
    }

    std::optional<int32_t> number(int32_t maximum)
    {
        if (!isDigit(peek()))
            return std::nullopt;
        int32_t value = 0;
        while (isDigit(peek())) {
            value = value * 10 + (m_text[m_position++] - '0');
            // Checking after each digit keeps the value small, so a long run of digits cannot
            // overflow.
            if (value > maximum)
                return std::nullopt;
        }
        return value;
    }

    // [+-]hh[:mm[:ss]] in seconds.
    std::optional<int32_t> offset()
    {
        // The plus sign is optional. The sign applies to the whole sum at the end: "-5:30" gives
        // -(18000 + 1800) = -19800.
        int32_t sign = consume('-') ? -1 : (consume('+'), 1);
        auto hours = number(167);
        if (!hours)
            return std::nullopt;
        int32_t seconds = *hours * 3600;
        for (int32_t unit : { 60, 1 }) {
            if (!consume(':'))
                break;
            auto part = number(59);
            if (!part)
                return std::nullopt;
            seconds += *part * unit;
        }
        return sign * seconds;
    }

    bool rule(Rule& rule)
    {
        constexpr int32_t daysBefore[] = { 0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365 };
        if (consume('M')) {
            // A missing or excessive field turns into a value outside its range, so the single
            // check below rejects it. "M3.5.0" becomes month 2, week -1 and weekday 1.
            int32_t month = number(12).value_or(0);
            int32_t week = consume('.') ? number(5).value_or(0) : 0;
            int32_t weekday = consume('.') ? number(6).value_or(-1) : -1;
            if (month < 1 || week < 1 || weekday < 0)
                return false;
            rule = { static_cast<int8_t>(month - 1), static_cast<int8_t>(week == 5 ? -1 : week),
                static_cast<int8_t>(weekday + 1), 7200 };
        } else {
            // Jn counts 1-365 without 29 February; n counts 0-365 with it (taken here as Jn+1).
            bool julian = consume('J');
            auto day = number(365);
            if (!day)
                return false;
            int32_t dayOfYear = julian ? *day : std::min(*day + 1, 365);
            if (dayOfYear < 1)
                return false;
            int32_t month = 0;
            // Finds the month that holds the day: J60 is above 59 but not above 90, so it is month
            // 2, day 60 - 59 = 1, which is 1 March. The closing 365 in the table stops the search
            // at December.
            while (dayOfYear > daysBefore[month + 1])
                ++month;
            rule = { static_cast<int8_t>(month), static_cast<int8_t>(dayOfYear - daysBefore[month]), 0, 7200 };
        }
        // The time replaces the default of 2:00. Negative times and those beyond 24 hours make the
        // whole rule unreadable.
        if (consume('/')) {
            auto time = offset();
            if (!time || *time < 0 || *time > 24 * 3600)
                return false;
            rule.seconds = *time;
        }
        return true;
    }

    std::string_view m_text;
    size_t m_position { 0 };
};

// A zone for a POSIX rule in $TZ; when the rule cannot be read, the C library's present offset as a
// fixed zone.
RefPtr<TimeZone> zoneForRule(std::string_view rule)
{
    // Keeps the zone's name within the length that named() accepts.
    String identifier(rule.substr(0, 256));
    if (auto zone = PosixRuleReader(rule).read(identifier)) {
        auto impl = std::make_unique<TimeZone::Impl>();
        impl->zone = std::move(zone);
        return make<TimeZone>(identifier, std::move(impl));
    }
    // localtime_r need not look at $TZ again by itself, so tzset() comes first to make the C
    // library take up its present value.
    tzset();
    time_t now = time(nullptr);
    struct tm local { };
    if (!localtime_r(&now, &local))
        return TimeZone::gmt();
    // An offset beyond the allowed range gives null, and GMT takes its place.
    auto zone = TimeZone::withSecondsFromGMT(local.tm_gmtoff);
    return zone ? zone : TimeZone::gmt();
}

// The abbreviations that the platform's zone table knows, each with the zone it stands for.
constexpr std::pair<std::u16string_view, const char*> abbreviations[] = {
    { u"ADT", "America/Halifax" },
    { u"AKDT", "America/Juneau" },
    { u"AKST", "America/Juneau" },
    { u"ART", "America/Argentina/Buenos_Aires" },
    { u"AST", "America/Halifax" },
    { u"BDT", "Asia/Dhaka" },
    { u"BRST", "America/Sao_Paulo" },
    { u"BRT", "America/Sao_Paulo" },
    { u"BST", "Europe/London" },
    { u"CAT", "Africa/Harare" },
    { u"CDT", "America/Chicago" },
    { u"CEST", "Europe/Paris" },
    { u"CET", "Europe/Paris" },
    { u"CLST", "America/Santiago" },
    { u"CLT", "America/Santiago" },
    { u"COT", "America/Bogota" },
    { u"CST", "America/Chicago" },
    { u"EAT", "Africa/Addis_Ababa" },
    { u"EDT", "America/New_York" },
    { u"EEST", "Europe/Istanbul" },
    { u"EET", "Europe/Istanbul" },
    { u"EST", "America/New_York" },
    { u"GMT", "GMT" },
    { u"GST", "Asia/Dubai" },
    { u"HKT", "Asia/Hong_Kong" },
    { u"HST", "Pacific/Honolulu" },
    { u"ICT", "Asia/Bangkok" },
    { u"IRST", "Asia/Tehran" },
    { u"IST", "Asia/Kolkata" },
    { u"JST", "Asia/Tokyo" },
    { u"KST", "Asia/Seoul" },
    { u"MDT", "America/Denver" },
    { u"MSD", "Europe/Moscow" },
    { u"MSK", "Europe/Moscow" },
    { u"MST", "America/Denver" },
    { u"NZDT", "Pacific/Auckland" },
    { u"NZST", "Pacific/Auckland" },
    { u"PDT", "America/Los_Angeles" },
    { u"PET", "America/Lima" },
    { u"PHT", "Asia/Manila" },
    { u"PKT", "Asia/Karachi" },
    { u"PST", "America/Los_Angeles" },
    { u"SGT", "Asia/Singapore" },
    { u"UTC", "UTC" },
    { u"WAT", "Africa/Lagos" },
    { u"WEST", "Europe/Lisbon" },
    { u"WET", "Europe/Lisbon" },
    { u"WIT", "Asia/Jakarta" },
};

} // namespace

TimeZone::TimeZone() : m_name("GMT"), m_impl(std::make_unique<Impl>())
{
    // ICU keeps its GMT zone for itself, so the zone owned here has to be a copy.
    m_impl->zone.reset(icu::TimeZone::getGMT()->clone());
}

TimeZone::TimeZone(String name, std::unique_ptr<Impl> impl) : m_name(std::move(name)), m_impl(std::move(impl))
{
}

// Defined here because the header only declares Impl, and destroying the unique_ptr needs the
// complete type.
TimeZone::~TimeZone() = default;

// createTimeZone hands over a new zone, which adopt() either keeps or frees. Empty and overlong
// texts are refused without asking ICU.
RefPtr<TimeZone> TimeZone::named(const String& identifier)
{
    if (identifier.isEmpty() || identifier.length() > 256)
        return nullptr;
    return adopt(icu::TimeZone::createTimeZone(ICU::unicodeString(identifier)));
}

// The match is exact, including case. The result carries the name of the zone and not the
// abbreviation: "PST" gives "America/Los_Angeles", which reports daylight time in summer.
RefPtr<TimeZone> TimeZone::withAbbreviation(const String& abbreviation)
{
    for (const auto& [key, identifier] : abbreviations) {
        if (abbreviation.view() == key)
            return named(identifier);
    }
    return nullptr;
}

RefPtr<TimeZone> TimeZone::withSecondsFromGMT(int64_t seconds)
{
    if (seconds < -maximumOffset || seconds > maximumOffset)
        return nullptr;
    if (!seconds)
        return gmt();
    // The sign is written separately, so hours and minutes come from the absolute value: -12600
    // gives 210 minutes and the name "GMT-0330".
    int64_t minutes = (seconds < 0 ? -seconds : seconds) / 60;
    String name = format("GMT%c%02d%02d", { int32_t(seconds < 0 ? '-' : '+'), minutes / 60, minutes % 60 });
    auto impl = std::make_unique<Impl>();
    impl->zone = std::make_unique<icu::SimpleTimeZone>(static_cast<int32_t>(seconds * 1000), ICU::unicodeString(name));
    return make<TimeZone>(std::move(name), std::move(impl));
}

RefPtr<TimeZone> TimeZone::gmt()
{
    return make<TimeZone>();
}

// Once $TZ is set, one of the branches below returns, so the files are read only without it. An
// empty value means UTC.
RefPtr<TimeZone> TimeZone::current()
{
    if (const char* variable = std::getenv("TZ")) {
        std::string_view rule(variable);
        if (rule.empty())
            return named("UTC");
        if (rule.front() == ':')
            rule.remove_prefix(1);
        // A path is cut down to its identifier, while other values are tried as they are. Only a
        // value that ICU does not know goes on to the rule reader.
        std::string identifier = rule.find('/') == 0 ? identifierInPath(rule) : std::string(rule);
        if (auto zone = named(String(identifier)))
            return zone;
        return zoneForRule(rule);
    }
    char link[4096];
    // readlink does not terminate the text, so the length it returns bounds the view. It fails
    // when the file is not a link, and the next source is tried.
    ssize_t length = readlink("/etc/localtime", link, sizeof(link) - 1);
    if (length > 0) {
        if (auto zone = named(String(identifierInPath(std::string_view(link, static_cast<size_t>(length))))))
            return zone;
    }
    std::ifstream file("/etc/timezone");
    std::string line;
    if (file && std::getline(file, line)) {
        if (auto zone = named(String(line).trimmed()))
            return zone;
    }
    // ICU's own detection comes last. It may answer with the unknown zone, which adopt() turns
    // into null.
    if (auto zone = adopt(icu::TimeZone::detectHostTimeZone()))
        return zone;
    return gmt();
}

// The false tells ICU that the moment is in UTC and not wall time. ICU gives both parts in
// milliseconds: 3600000 of standard offset and 3600000 of daylight saving make 7200 seconds. An
// unusable date is replaced by a default Date before ICU is asked.
int64_t TimeZone::secondsFromGMTForDate(Date date) const
{
    if (!ICU::isUsable(date))
        date = Date();
    int32_t raw = 0;
    int32_t daylight = 0;
    UErrorCode status = U_ZERO_ERROR;
    m_impl->zone->getOffset(ICU::udate(date), false, raw, daylight, status);
    if (U_FAILURE(status))
        return 0;
    return (static_cast<int64_t>(raw) + daylight) / 1000;
}

bool TimeZone::isDaylightSavingTimeForDate(Date date) const
{
    // There is no replacement date here, unlike in the other two queries: an unusable date simply
    // counts as standard time.
    if (!ICU::isUsable(date))
        return false;
    int32_t raw = 0;
    int32_t daylight = 0;
    UErrorCode status = U_ZERO_ERROR;
    m_impl->zone->getOffset(ICU::udate(date), false, raw, daylight, status);
    return U_SUCCESS(status) && daylight;
}

String TimeZone::abbreviationForDate(Date date) const
{
    if (!ICU::isUsable(date))
        date = Date();
    // The names are the platform's English ones ("PST", else "GMT+1"), whatever the user's locale.
    static std::mutex mutex;
    static std::unique_ptr<icu::TimeZoneFormat> formatter;
    // The formatter is shared by all zones. The lock is held while it is created and also while it
    // formats. While creation fails, the zone's name is returned and the next call tries again.
    std::lock_guard lock(mutex);
    UErrorCode status = U_ZERO_ERROR;
    if (!formatter) {
        formatter.reset(icu::TimeZoneFormat::createInstance(icu::Locale("en_US"), status));
        if (U_FAILURE(status) || !formatter)
            return m_name;
    }
    icu::UnicodeString text;
    formatter->format(UTZFMT_STYLE_SPECIFIC_SHORT, *m_impl->zone, ICU::udate(date), text);
    return text.isEmpty() ? m_name : ICU::string(text);
}

// Compares the exact class first, which makes the cast valid, and then only the names. hash() uses
// the name as well, so the two must change together.
bool TimeZone::isEqual(const Object& other) const
{
    if (this == &other)
        return true;
    if (!other.isMemberOf(staticClass()))
        return false;
    return m_name == static_cast<const TimeZone&>(other).m_name;
}

String TimeZone::description() const
{
    // One moment serves all three queries, so a change of offset between them cannot mix the
    // parts. A summer example is "America/Los_Angeles (PDT) offset -25200 (Daylight)".
    Date now = Date::now();
    String text = format("%@ (%@) offset %lld", { m_name, abbreviationForDate(now), secondsFromGMTForDate(now) });
    return isDaylightSavingTimeForDate(now) ? text + " (Daylight)" : text;
}

} // namespace Orvex
