#pragma once

#include "calendar/CalendarItem.h"

namespace Orvex {

// An event of the calendar store ("EKEvent"), a VEVENT. An event of a repeating series found by a
// date range is one occurrence: its dates are the occurrence's, and saving it changes that
// occurrence alone.
class CalendarEvent final : public CalendarItem {
    ORVEX_OBJECT(CalendarEvent, CalendarItem)
public:
    CalendarEvent();

    bool isAllDay() const { return m_allDay; }
    void setAllDay(bool);
    Date startDate() const { return m_startDate; }
    void setStartDate(Date);
    // For an all-day event, the last moment of its last day.
    Date endDate() const { return m_endDate; }
    void setEndDate(Date);
    // The original start of this occurrence (the start, for an event that does not repeat).
    Date occurrenceDate() const { return m_occurrenceDate; }
    void setTimeZone(const String&) override;

private:
    friend class EventStore;
    friend struct CalendarItemCodec;
    enum : uint32_t { DatesChange = FirstKindChange };
    bool isEvent() const override { return true; }
    // Places an occurrence of the series at its own start and end.
    void setOccurrence(Date start, Date end);

    bool m_allDay { false };
    Date m_startDate;
    Date m_endDate;
    Date m_occurrenceDate;
};

} // namespace Orvex
