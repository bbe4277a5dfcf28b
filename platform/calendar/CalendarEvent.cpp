/*
 * Holds an event's dates; each public setter stores its value and then sets the one DatesChange
 * bit that they share, so a change to one marks them all for writing.
 */
#include "calendar/CalendarEvent.h"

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
    // The base stores the zone but marks nothing, so the mark has to be made here.
    CalendarItem::setTimeZone(value);
    markChanged(DatesChange);
}

void CalendarEvent::setOccurrence(Date start, Date end)
{
    m_startDate = m_occurrenceDate = start;
    // The incoming end is exclusive, while an all-day event keeps its last second: an end of 4 May
    // 00:00 becomes 3 May 23:59:59. m_allDay must therefore be set before this runs. No change is
    // marked.
    m_endDate = m_allDay ? end.addingTimeInterval(-1) : end;
}

} // namespace Orvex
