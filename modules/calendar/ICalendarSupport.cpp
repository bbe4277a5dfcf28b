// The calendar module: libical's times, zones and properties (ICalendarSupport.h).
#include "ICalendarSupport.h"

#include "core/NeverDestroyed.h"
#include <algorithm>
#include <array>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <string>
#include <unistd.h>

namespace Orvex::ICal {

namespace {

constexpr const char* libicalPrefix = "/freeassociation.sourceforge.net/";

// libical's zone table is not safe to fill from two threads at once.
std::mutex& zoneMutex()
{
    static std::mutex mutex;
    return mutex;
}

} // namespace

// Looks in libical's own table first and in the calendar's definitions last. A zone found in the
// calendar belongs to that calendar and must not be used after it is freed; without a calendar
// only libical's own zones can come back. Null means an empty or unknown name.
icaltimezone* zoneNamed(const String& name, icalcomponent* calendar)
{
    if (name.isEmpty())
        return nullptr;
    // All these names give the one UTC zone object, which zoneNameOf and setTime recognise by
    // comparing pointers.
    if (name == "UTC" || name == "GMT" || name == "Etc/UTC" || name == "Z")
        return icaltimezone_get_utc_timezone();
    std::string location = name.utf8();
    if (location.starts_with(libicalPrefix))
        location = location.substr(std::string(libicalPrefix).size());
    {
        // The lock covers only the table lookup. The mutex is not recursive, so code that holds it
        // must not call zoneNamed.
        std::lock_guard lock(zoneMutex());
        if (icaltimezone* zone = icaltimezone_get_builtin_timezone(location.c_str()))
            return zone;
    }
    // The calendar is searched with the full name, prefix included, because its definitions are
    // found by the TZID as written in the file.
    return calendar ? icalcomponent_get_timezone(calendar, name.utf8().c_str()) : nullptr;
}

namespace {

// Tries $TZ, then /etc/timezone, then the target of /etc/localtime. A candidate counts only if
// zoneNamed can resolve it, so a $TZ in a form libical has no zone for, such as a rule string,
// falls through to the files.
String readCurrentZoneName()
{
    if (const char* tz = std::getenv("TZ"); tz && *tz) {
        // POSIX lets the value start with a colon. The directory cut off next is 20 characters
        // long, so ":/usr/share/zoneinfo/Europe/Paris" gives "Europe/Paris".
        std::string name = tz[0] == ':' ? tz + 1 : tz;
        if (name.starts_with("/usr/share/zoneinfo/"))
            name = name.substr(20);
        if (zoneNamed(String(name)))
            return String(name);
    }
    std::ifstream file("/etc/timezone");
    std::string name;
    if (file && std::getline(file, name) && !name.empty() && zoneNamed(String(name)))
        return String(name);
    char target[PATH_MAX];
    ssize_t length = ::readlink("/etc/localtime", target, sizeof(target) - 1);
    if (length > 0) {
        // readlink does not end its result with a null character, so the length it returned sets
        // the end of the string.
        std::string path(target, length);
        size_t found = path.find("zoneinfo/");
        // The search works for absolute and relative link targets alike. In
        // "/usr/share/zoneinfo/Europe/Paris" the match is at 11, and the 9 characters of
        // "zoneinfo/" put the name at 20.
        if (found != std::string::npos && zoneNamed(String(path.substr(found + 9))))
            return String(path.substr(found + 9));
    }
    return "UTC";
}

// What the current zone was read from: $TZ, and the system's zone files.
struct ZoneSource {
    std::string tz;
    // Tells an unset $TZ from an empty one, as tz is empty for both.
    bool hasTZ { false };
    struct timespec timezoneFile {};
    struct timespec localtimeLink {};
    bool operator==(const ZoneSource& other) const
    {
        auto same = [](const struct timespec& a, const struct timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; };
        return tz == other.tz && hasTZ == other.hasTZ && same(timezoneFile, other.timezoneFile)
            && same(localtimeLink, other.localtimeLink);
    }
};

ZoneSource currentZoneSource()
{
    ZoneSource source;
    if (const char* tz = std::getenv("TZ")) {
        source.hasTZ = true;
        source.tz = tz;
    }
    // A file that cannot be examined leaves its time at zero, so its appearing or vanishing later
    // also shows as a change.
    struct stat info {};
    if (::stat("/etc/timezone", &info) == 0)
        source.timezoneFile = info.st_mtim;
    // lstat takes the time of the link itself. Pointing the link at another zone changes that,
    // while stat would give the time of the zone file behind it.
    if (::lstat("/etc/localtime", &info) == 0)
        source.localtimeLink = info.st_mtim;
    return source;
}

} // namespace

String currentZoneName()
{
    // Dates of reminders convert through the current zone one by one: the name is read again only
    // when what it comes from changed ($TZ at every call, the system's files once a second).
    // Never destroyed: threads may still convert dates while the process exits.
    struct Known {
        std::mutex mutex;
        // Empty until the first read; afterwards the name together with the source it was read
        // from. The mutex guards both this and checked.
        std::optional<std::pair<ZoneSource, String>> name;
        std::chrono::steady_clock::time_point checked;
    };
    static NeverDestroyed<Known> state;
    std::mutex& mutex = state->mutex;
    std::optional<std::pair<ZoneSource, String>>& known = state->name;
    std::chrono::steady_clock::time_point& checked = state->checked;
    auto now = std::chrono::steady_clock::now();
    {
        std::lock_guard lock(mutex);
        // The quick path: within a second of the last check only $TZ is compared, both whether it
        // is set and its text, and no file is touched.
        if (known && now - checked < std::chrono::seconds(1)) {
            const char* tz = std::getenv("TZ");
            if (known->first.hasTZ == (tz != nullptr) && (!tz || known->first.tz == tz))
                return known->second;
        }
    }
    // The files are examined and read without the lock, so other threads can still use the quick
    // path. The source is taken before the name: if the zone changes in between, the stored source
    // is the older one and a later check sees the difference. Two threads may both read the name,
    // and the last one to store it wins.
    ZoneSource source = currentZoneSource();
    {
        std::lock_guard lock(mutex);
        if (known && known->first == source) {
            checked = now;
            return known->second;
        }
    }
    String name = readCurrentZoneName();
    std::lock_guard lock(mutex);
    known.emplace(std::move(source), name);
    checked = now;
    return name;
}

// An empty name stands for a date without a time, or for a time bound to no zone that can be
// named.
String zoneNameOf(const icaltimetype& time, icalproperty* property)
{
    if (time.is_date)
        return {};
    if (icaltime_is_utc(time))
        return "UTC";
    if (time.zone) {
        auto* zone = const_cast<icaltimezone*>(time.zone);
        if (zone == icaltimezone_get_utc_timezone())
            return "UTC";
        // A zone defined in a file may have no location; then the TZID parameter of the property
        // gives the name.
        if (const char* location = icaltimezone_get_location(zone); location && *location)
            return String(location);
    }
    if (property) {
        if (icalparameter* tzid = icalproperty_get_first_parameter(property, ICAL_TZID_PARAMETER)) {
            std::string name = icalparameter_get_tzid(tzid);
            // Removing the prefix gives the plain location, the form zoneNamed looks up in
            // libical's table.
            if (name.starts_with(libicalPrefix))
                name = name.substr(std::string(libicalPrefix).size());
            return String(name);
        }
    }
    return {};
}

// Times in UTC or with a zone of their own use that zone. Dates and times without a zone are read
// in the current zone, so a plain date becomes its midnight there.
Date dateOf(icaltimetype time)
{
    icaltimezone* zone = nullptr;
    // Zones of libical's own (UTC and the named ones) live as long as the process; a file's own zone
    // goes with its document, and another may later take its address.
    bool lasting = true;
    if (icaltime_is_utc(time))
        zone = icaltimezone_get_utc_timezone();
    else if (time.zone && !time.is_date) {
        zone = const_cast<icaltimezone*>(time.zone);
        // A zone carried by the time counts as not lasting wherever it came from, so its address
        // does not enter the cache below.
        lasting = false;
    }
    if (!zone) {
        // The current zone, looked up again only when its name changes.
        thread_local String currentName;
        thread_local icaltimezone* current = nullptr;
        String name = currentZoneName();
        if (name.isEmpty() || name != currentName) {
            // No calendar is passed, so the pointer kept between calls is one of libical's own
            // zones. Being per thread, it needs no lock.
            current = zoneNamed(name);
            currentName = name;
        }
        zone = current;
    }
    time.zone = nullptr;
    if (!lasting || !zone)
        return Date::fromUnixTime(static_cast<double>(icaltime_as_timet_with_zone(time, zone)));
    // Reminders of a folder share a few days: the last conversions are kept, per thread.
    struct Converted {
        icaltimezone* zone { nullptr };
        int fields[7] {};
        time_t seconds { 0 };
    };
    thread_local std::array<Converted, 4> converted;
    thread_local size_t nextSlot = 0;
    int fields[7] = { time.year, time.month, time.day, time.hour, time.minute, time.second, time.is_date };
    // The key is the zone's address and all seven fields, is_date among them. Unused entries have
    // a null zone and cannot match, because zone is not null here.
    for (const Converted& entry : converted) {
        if (entry.zone == zone && std::equal(std::begin(fields), std::end(fields), std::begin(entry.fields)))
            return Date::fromUnixTime(static_cast<double>(entry.seconds));
    }
    // Slots are reused in turn: the fifth different time replaces the first.
    Converted& entry = converted[nextSlot++ % converted.size()];
    entry.zone = zone;
    std::copy(std::begin(fields), std::end(fields), std::begin(entry.fields));
    entry.seconds = icaltime_as_timet_with_zone(time, zone);
    return Date::fromUnixTime(static_cast<double>(entry.seconds));
}

// Gives the clock time in the named zone, or in the current one for an empty name. The result
// carries no zone, so the caller has to hand the name on, as setTime expects. If the zone cannot
// be found the fields stay in UTC.
icaltimetype localTime(Date date, const String& zoneName, bool isDate, icalcomponent* calendar)
{
    icaltimezone* zone = zoneNamed(zoneName.isEmpty() ? currentZoneName() : zoneName, calendar);
    double seconds = date.timeIntervalSince1970();
    icaltimetype time
        = icaltime_from_timet_with_zone(static_cast<time_t>(std::floor(seconds)), 0, icaltimezone_get_utc_timezone());
    if (zone)
        time = icaltime_convert_to_zone(time, zone);
    time.zone = nullptr;
    // The time of day is cleared only after the conversion, so the day is the one in the zone:
    // 23:30 UTC on 9 March 2024 is 00:30 on the 10th in Europe/Paris and gives the 10th.
    if (isDate) {
        time.is_date = 1;
        time.hour = time.minute = time.second = 0;
    }
    return time;
}

ItemDateComponents componentsOf(const icaltimetype& time, icalproperty* property)
{
    ItemDateComponents components;
    components.year = time.year;
    components.month = time.month;
    components.day = time.day;
    components.hasTime = !time.is_date;
    if (components.hasTime) {
        components.hour = time.hour;
        components.minute = time.minute;
        components.second = time.second;
        components.timeZone = zoneNameOf(time, property);
    }
    return components;
}

// The reverse of componentsOf except for the zone: timeZone is not carried over and has to reach
// setTime as its name.
icaltimetype timeOf(const ItemDateComponents& components)
{
    icaltimetype time = icaltime_null_time();
    time.year = components.year;
    time.month = components.month;
    time.day = components.day;
    time.is_date = components.hasTime ? 0 : 1;
    if (components.hasTime) {
        time.hour = components.hour;
        time.minute = components.minute;
        time.second = components.second;
    }
    return time;
}

void removeAll(icalcomponent* component, icalproperty_kind kind)
{
    // Asks for the first property each time, since removing one upsets libical's iteration.
    // Removal only detaches the property, which then has to be freed here.
    while (icalproperty* property = icalcomponent_get_first_property(component, kind)) {
        icalcomponent_remove_property(component, property);
        icalproperty_free(property);
    }
}

// Replaces all properties of the kind with one, or just removes them when there is no time. 9:00
// on 9 March 2024 is written as 20240309T090000Z for UTC, with a TZID parameter for another zone,
// and with neither if the zone is unknown; a date gets VALUE=DATE.
void setTime(icalcomponent* component, icalcomponent* calendar, icalproperty_kind kind,
    std::optional<icaltimetype> time, const String& zoneName)
{
    removeAll(component, kind);
    if (!time)
        return;
    icaltimetype value = *time;
    value.zone = nullptr;
    icaltimezone* zone = value.is_date ? nullptr : zoneNamed(zoneName, calendar);
    bool utc = zone == icaltimezone_get_utc_timezone();
    if (utc)
        value.zone = icaltimezone_get_utc_timezone();
    icalproperty* property = icalproperty_new(kind);
    icalproperty_set_value(property, value.is_date ? icalvalue_new_date(value) : icalvalue_new_datetime(value));
    if (value.is_date)
        icalproperty_set_parameter(property, icalparameter_new_value(ICAL_VALUE_DATE));
    if (zone && !utc) {
        std::string tzid = zoneName.utf8();
        icalproperty_set_parameter(property, icalparameter_new_tzid(tzid.c_str()));
        // Other programs need the definition of the zone in the file: one for this year on.
        bool present = false;
        for (icalcomponent* existing = icalcomponent_get_first_component(calendar, ICAL_VTIMEZONE_COMPONENT); existing;
             existing = icalcomponent_get_next_component(calendar, ICAL_VTIMEZONE_COMPONENT)) {
            icalproperty* existingId = icalcomponent_get_first_property(existing, ICAL_TZID_PROPERTY);
            // The parameter refers to a definition by its exact TZID, so only an equal text counts
            // as present; a second definition under the same name would be ambiguous.
            present = present || (existingId && tzid == icalproperty_get_tzid(existingId));
        }
        if (!present) {
            std::unique_lock lock(zoneMutex());
            // The zone keeps its own component, so the changes below are made to a copy. Fetching
            // it may make libical load the zone's data, hence the lock, which is released once the
            // copy is private.
            icalcomponent* definition = icalcomponent_new_clone(icaltimezone_get_component(zone));
            lock.unlock();
            icaltimetype from = icaltime_null_time();
            // Starts a year before the earlier of the event's year and today's: with today in
            // 2025, an event in 2030 gives 2024 and one in 2010 gives 2009. The null end time
            // leaves the definition open-ended.
            from.year = std::min(value.year, icaltime_today().year) - 1;
            from.month = 1;
            from.day = 1;
            from.zone = icaltimezone_get_utc_timezone();
            icaltimezone_truncate_vtimezone(definition, from, icaltime_null_time(), 1);
            // libical's own TZID carries its prefix; the definition has to bear the same name as
            // the parameter set above, or readers could not match the two.
            removeAll(definition, ICAL_TZID_PROPERTY);
            icalcomponent_add_property(definition, icalproperty_new_tzid(tzid.c_str()));
            icalcomponent_add_component(calendar, definition);
        }
    }
    icalcomponent_add_property(component, property);
}

// Reads only the first property of the kind and gives an empty string when there is none. Values
// that are not text, such as dates or numbers, come back in their iCalendar form.
String text(icalcomponent* component, icalproperty_kind kind)
{
    icalproperty* property = icalcomponent_get_first_property(component, kind);
    if (!property)
        return {};
    if (kind == ICAL_URL_PROPERTY)
        return String(icalproperty_get_url(property));
    const char* value = icalvalue_as_ical_string(icalproperty_get_value(property));
    if (!value)
        return {};
    // Texts come back escaped; the typed getter undoes that.
    icalvalue* typed = icalproperty_get_value(property);
    // A stored "a\, b" is returned as "a, b".
    if (icalvalue_isa(typed) == ICAL_TEXT_VALUE)
        return String(icalvalue_get_text(typed));
    return String(value);
}

void setText(icalcomponent* component, icalproperty_kind kind, const String& value)
{
    removeAll(component, kind);
    // An empty value leaves the property out altogether; text returns an empty string for a
    // missing one, so the two read back alike.
    if (value.isEmpty())
        return;
    // The local string keeps the bytes alive while libical takes its own copy of them.
    std::string utf8 = value.utf8();
    icalproperty* property = icalproperty_new(kind);
    if (kind == ICAL_URL_PROPERTY)
        icalproperty_set_value(property, icalvalue_new_uri(utf8.c_str()));
    else
        icalproperty_set_value(property, icalvalue_new_text(utf8.c_str()));
    // The component owns the property from here on, so it is not freed in this function.
    icalcomponent_add_property(component, property);
}

} // namespace Orvex::ICal
