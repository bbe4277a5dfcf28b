// The calendar module: an item's fields read from its iCalendar file and written back into it.
#include "CalendarItemCodec.h"

#include "CalendarTextEscape.h"
#include "ICalendarSupport.h"
#include "crypto/UUID.h"
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <strings.h>
#include <vector>
#include "calendar/CalendarEvent.h"
#include "calendar/CalendarReminder.h"

namespace Orvex {

namespace {

icalcomponent* current(const CalendarItemSource& source)
{
    return ICal::component(source.occurrence ? source.occurrence : source.master);
}

// Location alarms as RFC 9074 writes them (PROXIMITY and a VLOCATION, kept by CalendarTextEscape) and as
// other calendar programs do ("X-APPLE-PROXIMITY", "X-APPLE-STRUCTURED-LOCATION").
constexpr const char* appleProximity = "X-APPLE-PROXIMITY";
constexpr const char* appleLocation = "X-APPLE-STRUCTURED-LOCATION";
// The trigger of an alarm that only a place sets off: a moment long past, as other programs write it.
constexpr const char* locatedAlarmTrigger = "19760401T005545Z";

CalendarAlarm::Proximity proximityNamed(std::string_view value)
{
    std::string name(value);
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::toupper(c); });
    if (name == "ARRIVE")
        return CalendarAlarm::Proximity::Enter;
    if (name == "DEPART")
        return CalendarAlarm::Proximity::Leave;
    return CalendarAlarm::Proximity::None;
}

// "geo:latitude,longitude[,altitude][;u=uncertainty]".
std::optional<CalendarStructuredLocation> locationOfGeo(std::string_view uri)
{
    if (uri.size() < 4 || strncasecmp(uri.data(), "geo:", 4) != 0)
        return std::nullopt;
    std::string rest(uri.substr(4));
    char* end = nullptr;
    double latitude = std::strtod(rest.c_str(), &end);
    if (!end || *end != ',')
        return std::nullopt;
    const char* next = end + 1;
    double longitude = std::strtod(next, &end);
    if (end == next || !std::isfinite(latitude) || !std::isfinite(longitude) || std::fabs(latitude) > 90
        || std::fabs(longitude) > 180)
        return std::nullopt;
    CalendarStructuredLocation location;
    location.latitude = latitude;
    location.longitude = longitude;
    size_t uncertainty = rest.find(";u=");
    if (uncertainty != std::string::npos) {
        double radius = std::strtod(rest.c_str() + uncertainty + 3, nullptr);
        if (std::isfinite(radius) && radius > 0)
            location.radius = radius;
    }
    return location;
}

std::string unescapeText(std::string_view text)
{
    std::string result;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            char next = text[++i];
            result.push_back(next == 'n' || next == 'N' ? '\n' : next);
        } else {
            result.push_back(text[i]);
        }
    }
    return result;
}

std::string escapeText(std::string_view text)
{
    std::string result;
    for (char c : text) {
        if (c == '\\' || c == ';' || c == ',')
            result.push_back('\\');
        if (c == '\n') {
            result.append("\\n");
            continue;
        }
        if (c != '\r')
            result.push_back(c);
    }
    return result;
}

// The place of a VLOCATION block: its NAME and the "geo:" link of its URL.
std::optional<CalendarStructuredLocation> locationOfBlock(const std::string& block)
{
    std::optional<CalendarStructuredLocation> location;
    String title;
    std::string lines = CalendarTextEscape::unfold(block);
    size_t start = 0;
    while (start < lines.size()) {
        size_t end = lines.find('\n', start);
        std::string_view line(lines.data() + start, (end == std::string::npos ? lines.size() : end) - start);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        std::string name = CalendarTextEscape::nameOf(line);
        if (name == "NAME")
            title = String(unescapeText(CalendarTextEscape::valueOf(line)));
        else if ((name == "URL" || name == "GEO") && !location)
            location = locationOfGeo(CalendarTextEscape::valueOf(line));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    if (location)
        location->title = title;
    return location;
}

const char* xName(icalproperty* property)
{
    const char* name = icalproperty_get_x_name(property);
    return name ? name : "";
}

std::string xValue(icalproperty* property)
{
    const char* value = icalvalue_as_ical_string(icalproperty_get_value(property));
    return value ? value : "";
}

// The whole line of an X-property as it was written ("NAME;PARAM=…:value").
std::string xLine(icalproperty* property)
{
    char* text = icalproperty_as_ical_string_r(property);
    std::string line = CalendarTextEscape::unfold(text ? text : "");
    std::free(text);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    return line;
}

bool isLocationBlock(const std::string& block)
{
    return CalendarTextEscape::nameOf(block) == "BEGIN"
        && strncasecmp(std::string(CalendarTextEscape::valueOf(block.substr(0, block.find('\r')))).c_str(), "VLOCATION", 9) == 0;
}

CalendarAlarm readAlarm(icalcomponent* alarm)
{
    CalendarAlarm entry;
    for (icalproperty* property = icalcomponent_get_first_property(alarm, ICAL_X_PROPERTY); property;
         property = icalcomponent_get_next_property(alarm, ICAL_X_PROPERTY)) {
        std::string name = xName(property);
        if (name == CalendarTextEscape::propertyProperty) {
            auto line = CalendarTextEscape::decode(xValue(property));
            if (line && CalendarTextEscape::nameOf(*line) == "PROXIMITY")
                entry.proximity = proximityNamed(CalendarTextEscape::valueOf(*line));
        } else if (name == CalendarTextEscape::componentProperty) {
            auto block = CalendarTextEscape::decode(xValue(property));
            if (block && isLocationBlock(*block) && !entry.structuredLocation)
                entry.structuredLocation = locationOfBlock(*block);
        } else if (name == appleProximity && entry.proximity == CalendarAlarm::Proximity::None) {
            entry.proximity = proximityNamed(xValue(property));
        } else if (name == appleLocation && !entry.structuredLocation) {
            std::string line = xLine(property);
            if (auto location = locationOfGeo(CalendarTextEscape::valueOf(line))) {
                location->title = String(unescapeText(CalendarTextEscape::parameterOf(line, "X-TITLE").value_or("")));
                if (auto radius = CalendarTextEscape::parameterOf(line, "X-APPLE-RADIUS"))
                    location->radius = std::max(0.0, std::strtod(radius->c_str(), nullptr));
                entry.structuredLocation = location;
            }
        }
    }
    if (entry.proximity != CalendarAlarm::Proximity::None || entry.structuredLocation)
        return entry;
    if (icalproperty* trigger = icalcomponent_get_first_property(alarm, ICAL_TRIGGER_PROPERTY)) {
        icaltriggertype value = icalproperty_get_trigger(trigger);
        if (!icaltime_is_null_time(value.time))
            entry.absoluteDate = ICal::dateOf(value.time);
        else
            entry.relativeOffset = icaldurationtype_as_int(value.duration);
    }
    return entry;
}

void removeXProperties(icalcomponent* alarm, const std::function<bool(icalproperty*)>& matches)
{
    std::vector<icalproperty*> doomed;
    for (icalproperty* property = icalcomponent_get_first_property(alarm, ICAL_X_PROPERTY); property;
         property = icalcomponent_get_next_property(alarm, ICAL_X_PROPERTY)) {
        if (matches(property))
            doomed.push_back(property);
    }
    for (icalproperty* property : doomed) {
        icalcomponent_remove_property(alarm, property);
        icalproperty_free(property);
    }
}

icalproperty* keptProperty(const char* name, const std::string& text)
{
    icalproperty* property = icalproperty_new_x(CalendarTextEscape::encode(text).c_str());
    icalproperty_set_x_name(property, name);
    return property;
}

void setTrigger(icalcomponent* alarm, const CalendarAlarm& entry)
{
    ICal::removeAll(alarm, ICAL_TRIGGER_PROPERTY);
    icaltriggertype trigger;
    trigger.time = icaltime_null_time();
    trigger.duration = icaldurationtype_null_duration();
    bool located = entry.proximity != CalendarAlarm::Proximity::None || entry.structuredLocation;
    if (located) {
        trigger.time = icaltime_from_string(locatedAlarmTrigger);
    } else if (entry.absoluteDate) {
        trigger.time = ICal::localTime(*entry.absoluteDate, "UTC", false);
        trigger.time.zone = icaltimezone_get_utc_timezone();
    } else {
        trigger.duration = icaldurationtype_from_int(static_cast<int>(entry.relativeOffset));
    }
    icalproperty* property = icalproperty_new_trigger(trigger);
    if (located || entry.absoluteDate)
        icalproperty_set_parameter(property, icalparameter_new_value(ICAL_VALUE_DATETIME));
    icalcomponent_add_property(alarm, property);
}

void setProximity(icalcomponent* alarm, CalendarAlarm::Proximity proximity)
{
    removeXProperties(alarm, [](icalproperty* property) {
        std::string name = xName(property);
        if (name == appleProximity)
            return true;
        if (name != CalendarTextEscape::propertyProperty)
            return false;
        auto line = CalendarTextEscape::decode(xValue(property));
        return line && CalendarTextEscape::nameOf(*line) == "PROXIMITY";
    });
    if (proximity == CalendarAlarm::Proximity::None)
        return;
    icalcomponent_add_property(alarm, keptProperty(CalendarTextEscape::propertyProperty,
        proximity == CalendarAlarm::Proximity::Enter ? "PROXIMITY:ARRIVE" : "PROXIMITY:DEPART"));
}

void setStructuredLocation(icalcomponent* alarm, const std::optional<CalendarStructuredLocation>& location)
{
    removeXProperties(alarm, [](icalproperty* property) {
        std::string name = xName(property);
        if (name == appleLocation)
            return true;
        if (name != CalendarTextEscape::componentProperty)
            return false;
        auto block = CalendarTextEscape::decode(xValue(property));
        return block && isLocationBlock(*block);
    });
    if (!location)
        return;
    char geo[96];
    if (location->radius > 0)
        std::snprintf(geo, sizeof(geo), "geo:%.7f,%.7f;u=%g", location->latitude, location->longitude, location->radius);
    else
        std::snprintf(geo, sizeof(geo), "geo:%.7f,%.7f", location->latitude, location->longitude);
    std::string block = "BEGIN:VLOCATION\r\nUID:" + UUID::createString().utf8() + "\r\n";
    if (!location->title.isEmpty())
        block += "NAME:" + escapeText(location->title.utf8()) + "\r\n";
    block += std::string("URL:") + geo + "\r\nEND:VLOCATION\r\n";
    icalcomponent_add_property(alarm, keptProperty(CalendarTextEscape::componentProperty, block));
}

// The VALARM of an alarm: the one it was read from when nothing of it changed, else that one with the
// changed fields written over (a new one for a new alarm).
icalcomponent* writeAlarm(const CalendarAlarm& entry, const String& title)
{
    icalcomponent* alarm = nullptr;
    std::optional<CalendarAlarm> was;
    if (entry.stored && !entry.stored->empty()) {
        alarm = icalparser_parse_string(entry.stored->c_str());
        if (alarm && icalcomponent_isa(alarm) == ICAL_VALARM_COMPONENT) {
            was = readAlarm(alarm);
            if (*was == entry)
                return alarm;
        } else if (alarm) {
            icalcomponent_free(alarm);
            alarm = nullptr;
        }
    }
    if (!alarm) {
        alarm = icalcomponent_new(ICAL_VALARM_COMPONENT);
        icalcomponent_add_property(alarm, icalproperty_new_action(ICAL_ACTION_DISPLAY));
    }
    if (!icalcomponent_get_first_property(alarm, ICAL_DESCRIPTION_PROPERTY))
        icalcomponent_add_property(
            alarm, icalproperty_new_description(title.isEmpty() ? "Reminder" : title.utf8().c_str()));
    bool located = entry.proximity != CalendarAlarm::Proximity::None || entry.structuredLocation;
    bool wasLocated = was && (was->proximity != CalendarAlarm::Proximity::None || was->structuredLocation);
    if (!was || located != wasLocated || was->absoluteDate != entry.absoluteDate
        || was->relativeOffset != entry.relativeOffset)
        setTrigger(alarm, entry);
    if (!was || was->proximity != entry.proximity)
        setProximity(alarm, entry.proximity);
    if (!was || was->structuredLocation != entry.structuredLocation)
        setStructuredLocation(alarm, entry.structuredLocation);
    return alarm;
}

} // namespace

void CalendarItemCodec::read(CalendarItem& item, CalendarItemSource& source)
{
    icalcomponent* component = current(source);
    item.m_identifier = ICal::text(ICal::component(source.master), ICAL_UID_PROPERTY);
    item.m_title = ICal::text(component, ICAL_SUMMARY_PROPERTY);
    item.m_location = ICal::text(component, ICAL_LOCATION_PROPERTY);
    item.m_notes = ICal::text(component, ICAL_DESCRIPTION_PROPERTY);
    item.m_url = ICal::text(component, ICAL_URL_PROPERTY);
    if (icalproperty* created = icalcomponent_get_first_property(component, ICAL_CREATED_PROPERTY))
        item.m_creationDate = ICal::dateOf(icalproperty_get_created(created));
    if (icalproperty* modified = icalcomponent_get_first_property(component, ICAL_LASTMODIFIED_PROPERTY))
        item.m_lastModifiedDate = ICal::dateOf(icalproperty_get_lastmodified(modified));
    item.m_hasRecurrenceRules = icalcomponent_get_first_property(ICal::component(source.master), ICAL_RRULE_PROPERTY);
    item.m_alarms.clear();
    for (icalcomponent* alarm = icalcomponent_get_first_component(component, ICAL_VALARM_COMPONENT); alarm;
         alarm = icalcomponent_get_next_component(component, ICAL_VALARM_COMPONENT)) {
        CalendarAlarm entry = readAlarm(alarm);
        char* text = icalcomponent_as_ical_string_r(alarm);
        entry.stored = std::make_shared<const std::string>(text ? text : "");
        std::free(text);
        item.m_alarms.push_back(std::move(entry));
    }
    if (item.isEvent())
        readEvent(static_cast<CalendarEvent&>(item), source);
    else
        readReminder(static_cast<CalendarReminder&>(item), source);
    item.m_changes = 0;
}

void CalendarItemCodec::write(CalendarItem& item, CalendarItemSource& source)
{
    // A changed occurrence of a repeating event is kept apart from its series, whole.
    uint32_t changes = source.occurrence ? ~0u : item.m_changes;
    icalcomponent* component = current(source);
    if (changes & CalendarItem::TitleChange)
        ICal::setText(component, ICAL_SUMMARY_PROPERTY, item.m_title);
    if (changes & CalendarItem::LocationChange)
        ICal::setText(component, ICAL_LOCATION_PROPERTY, item.m_location);
    if (changes & CalendarItem::NotesChange)
        ICal::setText(component, ICAL_DESCRIPTION_PROPERTY, item.m_notes);
    if (changes & CalendarItem::URLChange)
        ICal::setText(component, ICAL_URL_PROPERTY, item.m_url);
    if (changes & CalendarItem::AlarmsChange) {
        while (icalcomponent* alarm = icalcomponent_get_first_component(component, ICAL_VALARM_COMPONENT)) {
            icalcomponent_remove_component(component, alarm);
            icalcomponent_free(alarm);
        }
        for (const auto& entry : item.m_alarms)
            icalcomponent_add_component(component, writeAlarm(entry, item.m_title));
    }
    if (item.isEvent())
        writeEvent(static_cast<CalendarEvent&>(item), source);
    else
        writeReminder(static_cast<CalendarReminder&>(item), source);
    icaltimetype now = ICal::localTime(Date::now(), "UTC", false);
    now.zone = icaltimezone_get_utc_timezone();
    ICal::removeAll(component, ICAL_DTSTAMP_PROPERTY);
    icalcomponent_add_property(component, icalproperty_new_dtstamp(now));
    ICal::removeAll(component, ICAL_LASTMODIFIED_PROPERTY);
    icalcomponent_add_property(component, icalproperty_new_lastmodified(now));
    if (!icalcomponent_get_first_property(component, ICAL_CREATED_PROPERTY)) {
        icalcomponent_add_property(component, icalproperty_new_created(now));
        item.m_creationDate = Date::now();
    }
    item.m_lastModifiedDate = Date::now();
    item.m_changes = 0;
}

void CalendarItemCodec::readEvent(CalendarEvent& event, CalendarItemSource& source)
{
    icalcomponent* component = current(source);
    icalproperty* start = icalcomponent_get_first_property(component, ICAL_DTSTART_PROPERTY);
    icaltimetype startTime = icalcomponent_get_dtstart(component);
    if (icaltime_is_null_time(startTime)) {
        event.m_allDay = false;
        event.m_startDate = event.m_endDate = event.m_occurrenceDate = Date();
        return;
    }
    event.m_allDay = startTime.is_date;
    event.m_timeZone = ICal::zoneNameOf(startTime, start);
    event.m_startDate = ICal::dateOf(startTime);
    // DTEND, else DTSTART + DURATION, else a day for an all-day event and nothing for the others.
    icaltimetype endTime = icalcomponent_get_dtend(component);
    Date end = icaltime_is_null_time(endTime) ? event.m_startDate.addingTimeInterval(event.m_allDay ? 86400 : 0)
                                              : ICal::dateOf(endTime);
    event.m_endDate = event.m_allDay ? end.addingTimeInterval(-1) : end;
    event.m_occurrenceDate
        = source.recurrenceId ? ICal::dateOf(ICal::icalTime(*source.recurrenceId)) : event.m_startDate;
}

void CalendarItemCodec::writeEvent(CalendarEvent& event, CalendarItemSource& source)
{
    if (!source.occurrence && !event.changed(CalendarEvent::DatesChange))
        return;
    icalcomponent* component = current(source);
    icalcomponent* calendar = ICal::component(source.calendar.get());
    // A zone that is neither in the time-zone database nor defined in the file: the moments in UTC.
    String zone
        = event.m_timeZone.isEmpty() || ICal::zoneNamed(event.m_timeZone, calendar) ? event.m_timeZone : String("UTC");
    icaltimetype start = ICal::localTime(event.m_startDate, zone, event.m_allDay, calendar);
    // iCalendar ends an all-day event at the start of the day after.
    Date endDate = event.m_endDate < event.m_startDate ? event.m_startDate : event.m_endDate;
    icaltimetype end = ICal::localTime(endDate, zone, event.m_allDay, calendar);
    if (event.m_allDay)
        icaltime_adjust(&end, 1, 0, 0, 0);
    ICal::removeAll(component, ICAL_DURATION_PROPERTY);
    ICal::setTime(component, calendar, ICAL_DTSTART_PROPERTY, start, zone);
    ICal::setTime(component, calendar, ICAL_DTEND_PROPERTY, end, zone);
}

void CalendarItemCodec::readReminder(CalendarReminder& reminder, CalendarItemSource& source)
{
    icalcomponent* component = ICal::component(source.master);
    icalproperty* completed = icalcomponent_get_first_property(component, ICAL_COMPLETED_PROPERTY);
    reminder.m_completionDate
        = completed ? std::optional<Date>(ICal::dateOf(icalproperty_get_completed(completed))) : std::nullopt;
    icalproperty* status = icalcomponent_get_first_property(component, ICAL_STATUS_PROPERTY);
    reminder.m_completed = completed || (status && icalproperty_get_status(status) == ICAL_STATUS_COMPLETED);
    icalproperty* priority = icalcomponent_get_first_property(component, ICAL_PRIORITY_PROPERTY);
    reminder.m_priority = priority ? icalproperty_get_priority(priority) : 0;
    if (reminder.m_priority < 0 || reminder.m_priority > 9)
        reminder.m_priority = 0;

    auto read = [&](icalproperty_kind kind, std::optional<ItemDateComponents>& components, std::optional<Date>& date) {
        icalproperty* property = icalcomponent_get_first_property(component, kind);
        components.reset();
        date.reset();
        if (!property)
            return;
        // The getter of the component resolves the zone through the file's definitions.
        icaltimetype time
            = kind == ICAL_DUE_PROPERTY ? icalcomponent_get_due(component) : icalcomponent_get_dtstart(component);
        if (icaltime_is_null_time(time))
            return;
        components = ICal::componentsOf(time, property);
        date = ICal::dateOf(time);
    };
    read(ICAL_DUE_PROPERTY, reminder.m_dueDateComponents, reminder.m_dueDate);
    read(ICAL_DTSTART_PROPERTY, reminder.m_startDateComponents, reminder.m_startDate);
    reminder.m_timeZone = reminder.m_dueDateComponents ? reminder.m_dueDateComponents->timeZone
        : reminder.m_startDateComponents               ? reminder.m_startDateComponents->timeZone
                                                       : String();
}

void CalendarItemCodec::writeReminder(CalendarReminder& reminder, CalendarItemSource& source)
{
    icalcomponent* component = ICal::component(source.master);
    icalcomponent* calendar = ICal::component(source.calendar.get());
    if (reminder.changed(CalendarReminder::CompletionChange)) {
        ICal::removeAll(component, ICAL_COMPLETED_PROPERTY);
        ICal::removeAll(component, ICAL_STATUS_PROPERTY);
        ICal::removeAll(component, ICAL_PERCENTCOMPLETE_PROPERTY);
        if (reminder.m_completed) {
            icaltimetype when = ICal::localTime(reminder.m_completionDate.value_or(Date::now()), "UTC", false);
            when.zone = icaltimezone_get_utc_timezone();
            icalcomponent_add_property(component, icalproperty_new_completed(when));
            icalcomponent_add_property(component, icalproperty_new_status(ICAL_STATUS_COMPLETED));
            icalcomponent_add_property(component, icalproperty_new_percentcomplete(100));
        } else {
            icalcomponent_add_property(component, icalproperty_new_status(ICAL_STATUS_NEEDSACTION));
        }
    }
    if (reminder.changed(CalendarReminder::PriorityChange)) {
        ICal::removeAll(component, ICAL_PRIORITY_PROPERTY);
        if (reminder.m_priority)
            icalcomponent_add_property(component, icalproperty_new_priority(reminder.m_priority));
    }
    auto write = [&](icalproperty_kind kind, const std::optional<ItemDateComponents>& components) {
        std::optional<icaltimetype> time;
        if (components)
            time = ICal::timeOf(*components);
        ICal::setTime(component, calendar, kind, time, components ? components->timeZone : String());
    };
    if (reminder.changed(CalendarReminder::DueChange))
        write(ICAL_DUE_PROPERTY, reminder.m_dueDateComponents);
    if (reminder.changed(CalendarReminder::StartChange))
        write(ICAL_DTSTART_PROPERTY, reminder.m_startDateComponents);
}

} // namespace Orvex
