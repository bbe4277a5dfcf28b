// The calendar module: an item's fields read from its iCalendar file and written back into it.
#include "CalendarItemCodec.h"

#include "ICalendarSupport.h"
#include "calendar/CalendarEvent.h"
#include "calendar/CalendarReminder.h"

namespace Orvex {

namespace {

icalcomponent* current(const CalendarItemSource& source)
{
    return ICal::component(source.occurrence ? source.occurrence : source.master);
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
        icalproperty* trigger = icalcomponent_get_first_property(alarm, ICAL_TRIGGER_PROPERTY);
        if (!trigger)
            continue;
        icaltriggertype value = icalproperty_get_trigger(trigger);
        CalendarAlarm entry;
        if (!icaltime_is_null_time(value.time))
            entry.absoluteDate = ICal::dateOf(value.time);
        else
            entry.relativeOffset = icaldurationtype_as_int(value.duration);
        item.m_alarms.push_back(entry);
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
        for (const auto& entry : item.m_alarms) {
            icalcomponent* alarm = icalcomponent_new(ICAL_VALARM_COMPONENT);
            icalcomponent_add_property(alarm, icalproperty_new_action(ICAL_ACTION_DISPLAY));
            icalcomponent_add_property(
                alarm, icalproperty_new_description(item.m_title.isEmpty() ? "Reminder" : item.m_title.utf8().c_str()));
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
