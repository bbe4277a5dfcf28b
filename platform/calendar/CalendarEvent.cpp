#include "calendar/CalendarEvent.h"

#include "calendar/ICalendarSupport.h"
#include "runtime/ClassBuilder.h"

namespace Orvex {

ORVEX_DEFINE_CLASS_NAMED(
    CalendarEvent, "EKEvent", b.property<&CalendarEvent::isAllDay, &CalendarEvent::setAllDay>("allDay");
    b.property<&CalendarEvent::startDate, &CalendarEvent::setStartDate>("startDate");
    b.property<&CalendarEvent::endDate, &CalendarEvent::setEndDate>("endDate");
    b.property<&CalendarEvent::occurrenceDate>("occurrenceDate"))

CalendarEvent::CalendarEvent()
{
    m_startDate = m_endDate = m_occurrenceDate = Date::now();
}

void CalendarEvent::setAllDay(bool value)
{
    m_allDay = value;
    markChanged(DatesChange);
}

void CalendarEvent::setStartDate(Date value)
{
    m_startDate = value;
    markChanged(DatesChange);
}

void CalendarEvent::setEndDate(Date value)
{
    m_endDate = value;
    markChanged(DatesChange);
}

void CalendarEvent::setTimeZone(const String& value)
{
    CalendarItem::setTimeZone(value);
    markChanged(DatesChange);
}

void CalendarEvent::setOccurrence(Date start, Date end)
{
    m_startDate = m_occurrenceDate = start;
    m_endDate = m_allDay ? end.addingTimeInterval(-1) : end;
}

void CalendarEvent::readKindFields(CalendarItemSource& source)
{
    icalcomponent* component = source.current();
    icalproperty* start = icalcomponent_get_first_property(component, ICAL_DTSTART_PROPERTY);
    icaltimetype startTime = icalcomponent_get_dtstart(component);
    if (icaltime_is_null_time(startTime)) {
        m_allDay = false;
        m_startDate = m_endDate = m_occurrenceDate = Date();
        return;
    }
    m_allDay = startTime.is_date;
    m_timeZone = ICal::zoneNameOf(startTime, start);
    m_startDate = ICal::dateOf(startTime);
    // DTEND, else DTSTART + DURATION, else a day for an all-day event and nothing for the others.
    icaltimetype endTime = icalcomponent_get_dtend(component);
    Date end
        = icaltime_is_null_time(endTime) ? m_startDate.addingTimeInterval(m_allDay ? 86400 : 0) : ICal::dateOf(endTime);
    m_endDate = m_allDay ? end.addingTimeInterval(-1) : end;
    m_occurrenceDate = source.recurrenceId ? ICal::dateOf(*source.recurrenceId) : m_startDate;
}

void CalendarEvent::writeKindFields(CalendarItemSource& source)
{
    if (!source.occurrence && !changed(DatesChange))
        return;
    icalcomponent* component = source.current();
    icalcomponent* calendar = source.calendar.get();
    // A zone that is neither in the time-zone database nor defined in the file: the moments in UTC.
    String zone = m_timeZone.isEmpty() || ICal::zoneNamed(m_timeZone, calendar) ? m_timeZone : String("UTC");
    icaltimetype start = ICal::localTime(m_startDate, zone, m_allDay, calendar);
    // iCalendar ends an all-day event at the start of the day after.
    Date endDate = m_endDate < m_startDate ? m_startDate : m_endDate;
    icaltimetype end = ICal::localTime(endDate, zone, m_allDay, calendar);
    if (m_allDay)
        icaltime_adjust(&end, 1, 0, 0, 0);
    ICal::removeAll(component, ICAL_DURATION_PROPERTY);
    ICal::setTime(component, calendar, ICAL_DTSTART_PROPERTY, start, zone);
    ICal::setTime(component, calendar, ICAL_DTEND_PROPERTY, end, zone);
}

} // namespace Orvex
