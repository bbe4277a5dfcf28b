#include "calendar/CalendarItem.h"

#include "calendar/ICalendarSupport.h"
#include "runtime/ClassBuilder.h"

namespace Orvex {

ORVEX_DEFINE_CLASS_NAMED(
    CalendarItem, "EKCalendarItem", b.property<&CalendarItem::title, &CalendarItem::setTitle>("title");
    b.property<&CalendarItem::location, &CalendarItem::setLocation>("location");
    b.property<&CalendarItem::notes, &CalendarItem::setNotes>("notes");
    b.property<&CalendarItem::urlValue, &CalendarItem::setURLValue>("URL");
    b.property<&CalendarItem::calendarItemIdentifier>("calendarItemIdentifier");
    b.property<&CalendarItem::calendarItemExternalIdentifier>("calendarItemExternalIdentifier");
    b.property<&CalendarItem::calendar, &CalendarItem::setCalendar>("calendar");
    b.property<&CalendarItem::timeZone>("timeZone"); b.property<&CalendarItem::creationDateValue>("creationDate");
    b.property<&CalendarItem::lastModifiedDateValue>("lastModifiedDate");
    b.property<&CalendarItem::hasAlarms>("hasAlarms");
    b.property<&CalendarItem::hasRecurrenceRules>("hasRecurrenceRules"))

CalendarItem::CalendarItem() = default;
CalendarItem::~CalendarItem() = default;

void CalendarItem::setCalendar(RefPtr<EventCalendar> calendar)
{
    m_calendar = std::move(calendar);
    markChanged(CalendarChange);
}

void CalendarItem::setTitle(const String& value)
{
    m_title = value;
    markChanged(TitleChange);
}

void CalendarItem::setLocation(const String& value)
{
    m_location = value;
    markChanged(LocationChange);
}

void CalendarItem::setNotes(const String& value)
{
    m_notes = value;
    markChanged(NotesChange);
}

void CalendarItem::setURL(const String& value)
{
    m_url = value;
    markChanged(URLChange);
}

RefPtr<URL> CalendarItem::urlValue() const
{
    return m_url.isEmpty() ? nullptr : URL::create(m_url);
}

void CalendarItem::setURLValue(RefPtr<URL> value)
{
    setURL(value ? value->absoluteString() : String());
}

void CalendarItem::setTimeZone(const String& value)
{
    m_timeZone = value;
}

void CalendarItem::setAlarms(std::vector<CalendarAlarm> alarms)
{
    m_alarms = std::move(alarms);
    markChanged(AlarmsChange);
}

void CalendarItem::addAlarm(const CalendarAlarm& alarm)
{
    m_alarms.push_back(alarm);
    markChanged(AlarmsChange);
}

Value CalendarItem::creationDateValue() const
{
    return m_creationDate ? Value(*m_creationDate) : Value();
}
Value CalendarItem::lastModifiedDateValue() const
{
    return m_lastModifiedDate ? Value(*m_lastModifiedDate) : Value();
}

bool CalendarItem::isEqual(const Object& other) const
{
    if (this == &other)
        return true;
    if (&other.classInfo() != &classInfo())
        return false;
    auto& item = static_cast<const CalendarItem&>(other);
    if (m_identifier != item.m_identifier)
        return false;
    bool occurrence = m_source && m_source->recurrenceId;
    bool otherOccurrence = item.m_source && item.m_source->recurrenceId;
    if (occurrence != otherOccurrence)
        return false;
    return !occurrence || icaltime_compare(*m_source->recurrenceId, *item.m_source->recurrenceId) == 0;
}

String CalendarItem::description() const
{
    return "<" + className() + " " + m_identifier + ": " + m_title + ">";
}

void CalendarItem::readFields(CalendarItemSource& source)
{
    icalcomponent* component = source.current();
    m_identifier = ICal::text(source.master, ICAL_UID_PROPERTY);
    m_title = ICal::text(component, ICAL_SUMMARY_PROPERTY);
    m_location = ICal::text(component, ICAL_LOCATION_PROPERTY);
    m_notes = ICal::text(component, ICAL_DESCRIPTION_PROPERTY);
    m_url = ICal::text(component, ICAL_URL_PROPERTY);
    if (icalproperty* created = icalcomponent_get_first_property(component, ICAL_CREATED_PROPERTY))
        m_creationDate = ICal::dateOf(icalproperty_get_created(created));
    if (icalproperty* modified = icalcomponent_get_first_property(component, ICAL_LASTMODIFIED_PROPERTY))
        m_lastModifiedDate = ICal::dateOf(icalproperty_get_lastmodified(modified));
    m_hasRecurrenceRules = icalcomponent_get_first_property(source.master, ICAL_RRULE_PROPERTY);
    m_alarms.clear();
    for (icalcomponent* alarm = icalcomponent_get_first_component(component, ICAL_VALARM_COMPONENT); alarm;
         alarm = icalcomponent_get_next_component(component, ICAL_VALARM_COMPONENT)) {
        icalproperty* trigger = icalcomponent_get_first_property(alarm, ICAL_TRIGGER_PROPERTY);
        if (!trigger)
            continue;
        icaltriggertype value = icalproperty_get_trigger(trigger);
        CalendarAlarm entry;
        if (!icaltime_is_null_time(value.time))
            entry.absoluteDate = ICal::dateOf(value.time);
        else
            entry.relativeOffset = icaldurationtype_as_int(value.duration);
        m_alarms.push_back(entry);
    }
    readKindFields(source);
    m_changes = 0;
}

void CalendarItem::writeFields(CalendarItemSource& source)
{
    // A changed occurrence of a repeating event is kept apart from its series, whole.
    uint32_t changes = source.occurrence ? ~0u : m_changes;
    icalcomponent* component = source.current();
    if (changes & TitleChange)
        ICal::setText(component, ICAL_SUMMARY_PROPERTY, m_title);
    if (changes & LocationChange)
        ICal::setText(component, ICAL_LOCATION_PROPERTY, m_location);
    if (changes & NotesChange)
        ICal::setText(component, ICAL_DESCRIPTION_PROPERTY, m_notes);
    if (changes & URLChange)
        ICal::setText(component, ICAL_URL_PROPERTY, m_url);
    if (changes & AlarmsChange) {
        while (icalcomponent* alarm = icalcomponent_get_first_component(component, ICAL_VALARM_COMPONENT)) {
            icalcomponent_remove_component(component, alarm);
            icalcomponent_free(alarm);
        }
        for (const auto& entry : m_alarms) {
            icalcomponent* alarm = icalcomponent_new(ICAL_VALARM_COMPONENT);
            icalcomponent_add_property(alarm, icalproperty_new_action(ICAL_ACTION_DISPLAY));
            icalcomponent_add_property(
                alarm, icalproperty_new_description(m_title.isEmpty() ? "Reminder" : m_title.utf8().c_str()));
            icaltriggertype trigger;
            trigger.time = icaltime_null_time();
            trigger.duration = icaldurationtype_null_duration();
            if (entry.absoluteDate) {
                trigger.time = ICal::localTime(*entry.absoluteDate, "UTC", false);
                trigger.time.zone = icaltimezone_get_utc_timezone();
            } else {
                trigger.duration = icaldurationtype_from_int(static_cast<int>(entry.relativeOffset));
            }
            icalproperty* property = icalproperty_new_trigger(trigger);
            if (entry.absoluteDate)
                icalproperty_set_parameter(property, icalparameter_new_value(ICAL_VALUE_DATETIME));
            icalcomponent_add_property(alarm, property);
            icalcomponent_add_component(component, alarm);
        }
    }
    writeKindFields(source);
    icaltimetype now = ICal::localTime(Date::now(), "UTC", false);
    now.zone = icaltimezone_get_utc_timezone();
    ICal::removeAll(component, ICAL_DTSTAMP_PROPERTY);
    icalcomponent_add_property(component, icalproperty_new_dtstamp(now));
    ICal::removeAll(component, ICAL_LASTMODIFIED_PROPERTY);
    icalcomponent_add_property(component, icalproperty_new_lastmodified(now));
    if (!icalcomponent_get_first_property(component, ICAL_CREATED_PROPERTY)) {
        icalcomponent_add_property(component, icalproperty_new_created(now));
        m_creationDate = Date::now();
    }
    m_lastModifiedDate = Date::now();
    m_changes = 0;
}

} // namespace Orvex
