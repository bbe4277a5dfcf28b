#pragma once

#include "reminders/KPCalendar.h"

// A section of the lists screen: its title (none for the smart lists) and its lists in row order.
class KPCalendarGroup final : public Orvex::Object {
    ORVEX_OBJECT(KPCalendarGroup, Orvex::Object)
public:
    static Orvex::RefPtr<KPCalendarGroup> groupWithTitle(const Orvex::String& title, KPCalendars calendars);

    KPCalendarGroup() = default;
    KPCalendarGroup(const Orvex::String& title, KPCalendars calendars);

    const Orvex::String& title() const { return m_title; }
    const KPCalendars& calendars() const { return m_calendars; }
    void addCalendar(Orvex::RefPtr<KPCalendar>);
    void removeCalendar(const KPCalendar&);
    // Takes the calendar from its index and inserts it at the given one.
    void moveCalendar(const KPCalendar&, size_t toIndex);
    // The row of the calendar (wrappers of one list are equal), none when it is not here.
    std::optional<size_t> indexOfCalendar(const KPCalendar&) const;

private:
    Orvex::String m_title;
    KPCalendars m_calendars;
};
