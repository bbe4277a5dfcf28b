// The calendar module: the one place that speaks to libical (calendar/CalendarModule.h). Parsing and
// writing files, a series' occurrences, and the table the platform loads.
#include "CalendarItemCodec.h"
#include "CalendarTextEscape.h"
#include "ICalendarSupport.h"
#include "calendar/CalendarModule.h"
#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>

namespace Orvex {

namespace {

constexpr int maximumOccurrences = 100000;

icalcomponent* masterOf(icalcomponent* calendar)
{
    for (icalcomponent_kind kind : { ICAL_VEVENT_COMPONENT, ICAL_VTODO_COMPONENT }) {
        for (icalcomponent* item = icalcomponent_get_first_component(calendar, kind); item;
             item = icalcomponent_get_next_component(calendar, kind)) {
            if (!icalcomponent_get_first_property(item, ICAL_RECURRENCEID_PROPERTY))
                return item;
        }
    }
    return nullptr;
}

// The VEVENT and VTODO components of the file: the master and its changed occurrences.
std::vector<icalcomponent*> itemComponents(icalcomponent* calendar)
{
    std::vector<icalcomponent*> result;
    for (icalcomponent_kind kind : { ICAL_VEVENT_COMPONENT, ICAL_VTODO_COMPONENT }) {
        for (icalcomponent* item = icalcomponent_get_first_component(calendar, kind); item;
             item = icalcomponent_get_next_component(calendar, kind))
            result.push_back(item);
    }
    return result;
}

// The original start of a changed occurrence's component, in seconds; none for other components.
std::optional<double> recurrenceKey(icalcomponent* component)
{
    icalproperty* id = icalcomponent_get_first_property(component, ICAL_RECURRENCEID_PROPERTY);
    if (!id)
        return std::nullopt;
    return ICal::dateOf(icalproperty_get_datetime_with_component(id, component)).timeIntervalSinceReferenceDate();
}

bool overlaps(Date start, Date end, Date rangeStart, Date rangeEnd)
{
    if (end <= start)
        return start >= rangeStart && start < rangeEnd;
    return start < rangeEnd && end > rangeStart;
}

// The start of an event's component and its length in seconds.
std::pair<icaltimetype, double> startAndLength(icalcomponent* component)
{
    icaltimetype start = icalcomponent_get_dtstart(component);
    icaltimetype end = icalcomponent_get_dtend(component);
    double length = 0;
    if (!icaltime_is_null_time(end))
        length = ICal::dateOf(end).timeIntervalSince(ICal::dateOf(start));
    else if (start.is_date)
        length = 86400;
    return { start, std::max(length, 0.0) };
}

CalendarDocument* parse(std::string_view text)
{
    // Components and properties libical does not know are kept as properties it keeps.
    std::string escaped = CalendarTextEscape::escape(text);
    ICal::ComponentPtr parsed(icalparser_parse_string(escaped.c_str()));
    if (parsed && icalcomponent_isa(parsed.get()) != ICAL_VCALENDAR_COMPONENT) {
        // A bare VEVENT or VTODO: wrap it.
        icalcomponent* wrapper = icalcomponent_new(ICAL_VCALENDAR_COMPONENT);
        icalcomponent_add_component(wrapper, parsed.release());
        parsed.reset(wrapper);
    }
    if (!parsed || !masterOf(parsed.get()))
        return nullptr;
    return ICal::document(parsed.release());
}

CalendarDocument* create(bool event, const String& identifier)
{
    icalcomponent* calendar = icalcomponent_new(ICAL_VCALENDAR_COMPONENT);
    icalcomponent_add_property(calendar, icalproperty_new_version("2.0"));
    icalcomponent_add_property(calendar, icalproperty_new_prodid("-//Orvex//Calendar//EN"));
    icalcomponent* master = icalcomponent_new(event ? ICAL_VEVENT_COMPONENT : ICAL_VTODO_COMPONENT);
    ICal::setText(master, ICAL_UID_PROPERTY, identifier);
    icalcomponent_add_component(calendar, master);
    return ICal::document(calendar);
}

CalendarDocument* copy(const CalendarDocument* document)
{
    return ICal::document(icalcomponent_new_clone(ICal::component(document)));
}

void release(CalendarDocument* document)
{
    icalcomponent_free(ICal::component(document));
}

std::string serialize(const CalendarDocument* document)
{
    char* text = icalcomponent_as_ical_string_r(ICal::component(document));
    std::string result = text ? CalendarTextEscape::unescape(text) : "";
    std::free(text);
    return result;
}

CalendarComponent* master(const CalendarDocument* document)
{
    return ICal::handle(masterOf(ICal::component(document)));
}

bool holdsReminder(const CalendarDocument* document)
{
    return icalcomponent_isa(masterOf(ICal::component(document))) == ICAL_VTODO_COMPONENT;
}

String identifier(const CalendarDocument* document)
{
    return ICal::text(masterOf(ICal::component(document)), ICAL_UID_PROPERTY);
}

void setIdentifier(CalendarDocument* document, const String& identifier)
{
    for (icalcomponent* component : itemComponents(ICal::component(document)))
        ICal::setText(component, ICAL_UID_PROPERTY, identifier);
}

std::vector<CalendarOccurrence> occurrences(const CalendarDocument* document, Date rangeStart, Date rangeEnd)
{
    std::vector<CalendarOccurrence> result;
    icalcomponent* calendar = ICal::component(document);
    icalcomponent* master = masterOf(calendar);
    auto [start, length] = startAndLength(master);
    if (icaltime_is_null_time(start))
        return result;

    bool repeats = icalcomponent_get_first_property(master, ICAL_RRULE_PROPERTY)
        || icalcomponent_get_first_property(master, ICAL_RDATE_PROPERTY);
    if (!repeats) {
        Date startDate = ICal::dateOf(start);
        if (overlaps(startDate, startDate.addingTimeInterval(length), rangeStart, rangeEnd))
            result.push_back({ std::nullopt, false, startDate, startDate.addingTimeInterval(length) });
        return result;
    }

    // Occurrences changed apart from the series, by their original start.
    std::map<double, icalcomponent*> changedOccurrences;
    for (icalcomponent* component : itemComponents(calendar)) {
        if (auto key = recurrenceKey(component))
            changedOccurrences[*key] = component;
    }
    std::set<double> excluded;
    for (icalproperty* exdate = icalcomponent_get_first_property(master, ICAL_EXDATE_PROPERTY); exdate;
         exdate = icalcomponent_get_next_property(master, ICAL_EXDATE_PROPERTY))
        excluded.insert(
            ICal::dateOf(icalproperty_get_datetime_with_component(exdate, master)).timeIntervalSinceReferenceDate());

    std::vector<icaltimetype> starts;
    for (icalproperty* rule = icalcomponent_get_first_property(master, ICAL_RRULE_PROPERTY); rule;
         rule = icalcomponent_get_next_property(master, ICAL_RRULE_PROPERTY)) {
        icalrecur_iterator* iterator = icalrecur_iterator_new(icalproperty_get_rrule(rule), start);
        if (!iterator)
            continue;
        for (int count = 0; count < maximumOccurrences; ++count) {
            icaltimetype next = icalrecur_iterator_next(iterator);
            if (icaltime_is_null_time(next))
                break;
            next.zone = start.zone;
            next.is_date = start.is_date;
            if (ICal::dateOf(next) >= rangeEnd)
                break;
            starts.push_back(next);
        }
        icalrecur_iterator_free(iterator);
    }
    for (icalproperty* rdate = icalcomponent_get_first_property(master, ICAL_RDATE_PROPERTY); rdate;
         rdate = icalcomponent_get_next_property(master, ICAL_RDATE_PROPERTY)) {
        icaltimetype time = icalproperty_get_datetime_with_component(rdate, master);
        if (!icaltime_is_null_time(time))
            starts.push_back(time);
    }

    std::set<double> seen;
    for (const icaltimetype& occurrence : starts) {
        Date occurrenceStart = ICal::dateOf(occurrence);
        double key = occurrenceStart.timeIntervalSinceReferenceDate();
        if (excluded.count(key) || !seen.insert(key).second)
            continue;
        auto changedOccurrence = changedOccurrences.find(key);
        if (changedOccurrence != changedOccurrences.end()) {
            auto [ownStart, ownLength] = startAndLength(changedOccurrence->second);
            Date ownStartDate = ICal::dateOf(ownStart);
            if (overlaps(ownStartDate, ownStartDate.addingTimeInterval(ownLength), rangeStart, rangeEnd))
                result.push_back(
                    { ICal::calendarTime(occurrence), true, ownStartDate, ownStartDate.addingTimeInterval(ownLength) });
            continue;
        }
        if (overlaps(occurrenceStart, occurrenceStart.addingTimeInterval(length), rangeStart, rangeEnd))
            result.push_back(
                { ICal::calendarTime(occurrence), false, occurrenceStart, occurrenceStart.addingTimeInterval(length) });
    }
    return result;
}

CalendarComponent* occurrenceComponent(const CalendarDocument* document, const CalendarTime& recurrenceId)
{
    double key = ICal::dateOf(ICal::icalTime(recurrenceId)).timeIntervalSinceReferenceDate();
    icalcomponent* found = nullptr;
    for (icalcomponent* component : itemComponents(ICal::component(document))) {
        if (recurrenceKey(component) == key)
            found = component;
    }
    return ICal::handle(found);
}

void separateOccurrence(CalendarItemSource& source)
{
    icalcomponent* calendar = ICal::component(source.calendar.get());
    icalcomponent* master = ICal::component(source.master);
    icaltimetype recurrenceId = ICal::icalTime(*source.recurrenceId);
    icalcomponent* occurrence = icalcomponent_new_clone(master);
    for (icalproperty_kind kind :
        { ICAL_RRULE_PROPERTY, ICAL_RDATE_PROPERTY, ICAL_EXDATE_PROPERTY, ICAL_RECURRENCEID_PROPERTY })
        ICal::removeAll(occurrence, kind);
    while (icalcomponent* alarm = icalcomponent_get_first_component(occurrence, ICAL_VALARM_COMPONENT)) {
        icalcomponent_remove_component(occurrence, alarm);
        icalcomponent_free(alarm);
    }
    icalproperty* start = icalcomponent_get_first_property(master, ICAL_DTSTART_PROPERTY);
    String zone = ICal::zoneNameOf(recurrenceId, start);
    ICal::setTime(occurrence, calendar, ICAL_RECURRENCEID_PROPERTY, recurrenceId, zone);
    icalcomponent_add_component(calendar, occurrence);
    source.occurrence = ICal::handle(occurrence);
}

std::string withoutOccurrence(const CalendarDocument* document, const CalendarTime& recurrenceId)
{
    ICal::ComponentPtr calendar(icalcomponent_new_clone(ICal::component(document)));
    icalcomponent* master = masterOf(calendar.get());
    icaltimetype excluded = ICal::icalTime(recurrenceId);
    double key = ICal::dateOf(excluded).timeIntervalSinceReferenceDate();
    for (icalcomponent* component : itemComponents(calendar.get())) {
        if (recurrenceKey(component) == key) {
            icalcomponent_remove_component(calendar.get(), component);
            icalcomponent_free(component);
        }
    }
    icalproperty* start = icalcomponent_get_first_property(master, ICAL_DTSTART_PROPERTY);
    String zone = ICal::zoneNameOf(excluded, start);
    icalproperty* exdate = icalproperty_new_exdate(excluded);
    if (!zone.isEmpty() && zone != "UTC")
        icalproperty_set_parameter(exdate, icalparameter_new_tzid(zone.utf8().c_str()));
    icalcomponent_add_property(master, exdate);
    return serialize(ICal::document(calendar.get()));
}

int compareTimes(const CalendarTime& a, const CalendarTime& b)
{
    return icaltime_compare(ICal::icalTime(a), ICal::icalTime(b));
}

std::optional<Date> dateOfComponents(const ItemDateComponents& components)
{
    icaltimetype time = ICal::timeOf(components);
    if (components.hasTime && !components.timeZone.isEmpty()) {
        icaltimezone* zone = ICal::zoneNamed(components.timeZone);
        if (!zone)
            return std::nullopt;
        time.zone = zone;
    }
    return ICal::dateOf(time);
}

std::optional<ItemDateComponents> componentsOfDate(Date date, const String& timeZone, bool withTime)
{
    if (!timeZone.isEmpty() && !ICal::zoneNamed(timeZone))
        return std::nullopt;
    icaltimetype time = ICal::localTime(date, timeZone, !withTime);
    ItemDateComponents components = ICal::componentsOf(time, nullptr);
    if (withTime)
        components.timeZone = timeZone;
    return components;
}

} // namespace

} // namespace Orvex

extern "C" __attribute__((visibility("default"))) const Orvex::CalendarModule* orvexCalendarModule()
{
    using namespace Orvex;
    static const CalendarModule module { CalendarModule::description.version, parse, create, copy, release, serialize,
        master, holdsReminder, identifier, setIdentifier, occurrences, occurrenceComponent, separateOccurrence,
        withoutOccurrence, compareTimes, CalendarItemCodec::read, CalendarItemCodec::write, dateOfComponents,
        componentsOfDate, ICal::currentZoneName };
    return &module;
}
