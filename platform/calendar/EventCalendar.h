#pragma once

#include "runtime/Color.h"
#include "runtime/Value.h"

namespace Orvex {

// What a calendar of the calendar store holds: events or reminders (the platform's entity types).
enum class CalendarEntityType : int32_t { Event = 0, Reminder = 1 };

// A calendar of the calendar store ("EKCalendar"): a folder of iCalendar files with a title, a
// colour and the kind of item it holds. Copies answered by the store; changes are kept by
// EventStore::saveCalendar.
class EventCalendar final : public Object {
    ORVEX_OBJECT(EventCalendar, Object)
public:
    static RefPtr<EventCalendar> create(CalendarEntityType type) { return make<EventCalendar>(type); }
    explicit EventCalendar(CalendarEntityType type = CalendarEntityType::Event) : m_entityType(type) { }

    // The name of the calendar's folder.
    const String& calendarIdentifier() const { return m_identifier; }
    void setCalendarIdentifier(const String& value) { m_identifier = value; }
    const String& title() const { return m_title; }
    void setTitle(const String& value) { m_title = value; }
    const RefPtr<Color>& color() const { return m_color; }
    void setColor(RefPtr<Color> value) { m_color = std::move(value); }
    CalendarEntityType entityType() const { return m_entityType; }
    // Not yet saved to the store.
    bool isNew() const { return m_isNew; }
    void setIsNew(bool value) { m_isNew = value; }

    // Calendars are equal when they name the same folder.
    bool isEqual(const Object&) const override;
    size_t hash() const override { return m_identifier.hash(); }
    String description() const override;

private:
    String m_identifier;
    String m_title;
    RefPtr<Color> m_color;
    CalendarEntityType m_entityType;
    bool m_isNew { true };
};

} // namespace Orvex
