#pragma once

#include "calendar/CalendarAlarm.h"
#include "calendar/EventCalendar.h"
#include "net/URL.h"
#include <memory>
#include <optional>
#include <vector>

namespace Orvex {

class EventStore;
struct CalendarItemSource;

// An event or reminder of the calendar store ("EKCalendarItem"): one iCalendar file. The item keeps
// the file's whole content, so that saving it rewrites only the properties that were changed here
// and keeps everything else (other programs' properties, recurrence, time-zone definitions).
// Items are copies answered by the store; EventStore::save writes the changes back.
class CalendarItem : public Object {
    ORVEX_OBJECT(CalendarItem, Object)
public:
    ~CalendarItem() override;

    // The iCalendar UID, which is the same on every device (the external identifier too).
    const String& calendarItemIdentifier() const { return m_identifier; }
    const String& calendarItemExternalIdentifier() const { return m_identifier; }
    const RefPtr<EventCalendar>& calendar() const { return m_calendar; }
    void setCalendar(RefPtr<EventCalendar>);

    const String& title() const { return m_title; }
    void setTitle(const String&);
    const String& location() const { return m_location; }
    void setLocation(const String&);
    const String& notes() const { return m_notes; }
    void setNotes(const String&);
    // The link's text, or null.
    const String& url() const { return m_url; }
    void setURL(const String&);
    // The link, or null when there is none or its text is not a valid URL.
    RefPtr<URL> urlValue() const;
    void setURLValue(RefPtr<URL>);
    // The zone identifier of the item's dates, or null for floating dates.
    const String& timeZone() const { return m_timeZone; }
    virtual void setTimeZone(const String&);

    std::optional<Date> creationDate() const { return m_creationDate; }
    std::optional<Date> lastModifiedDate() const { return m_lastModifiedDate; }
    bool hasRecurrenceRules() const { return m_hasRecurrenceRules; }

    const std::vector<CalendarAlarm>& alarms() const { return m_alarms; }
    bool hasAlarms() const { return !m_alarms.empty(); }
    void setAlarms(std::vector<CalendarAlarm>);
    void addAlarm(const CalendarAlarm&);

    // Not yet saved.
    bool isNew() const { return m_isNew; }
    // Changed since it was read or saved.
    bool hasChanges() const { return m_changes; }

    // Items are equal when they are the same item of the store (and, for events, the same occurrence).
    bool isEqual(const Object&) const override;
    size_t hash() const override { return m_identifier.hash(); }
    String description() const override;

    // Key-value helpers: dates as values (nil when absent).
    Value creationDateValue() const;
    Value lastModifiedDateValue() const;

protected:
    friend class EventStore;
    // The calendar module's reader and writer of the fields.
    friend struct CalendarItemCodec;
    friend struct CalendarQuickReader;
    CalendarItem();

    enum Change : uint32_t {
        TitleChange = 1 << 0,
        LocationChange = 1 << 1,
        NotesChange = 1 << 2,
        URLChange = 1 << 3,
        AlarmsChange = 1 << 4,
        CalendarChange = 1 << 5,
        // Kind-specific changes start here.
        FirstKindChange = 1 << 8,
    };
    void markChanged(uint32_t change) { m_changes |= change; }
    bool changed(uint32_t change) const { return m_changes & change; }

    virtual bool isEvent() const = 0;

    // Through the calendar module, which is loaded wherever a source exists.
    void readFields(CalendarItemSource&);
    void writeFields(CalendarItemSource&);
    CalendarItemSource* source() const { return m_source.get(); }

    String m_identifier;
    RefPtr<EventCalendar> m_calendar;
    String m_title;
    String m_location;
    String m_notes;
    String m_url;
    String m_timeZone;
    std::optional<Date> m_creationDate;
    std::optional<Date> m_lastModifiedDate;
    bool m_hasRecurrenceRules { false };
    std::vector<CalendarAlarm> m_alarms;
    uint32_t m_changes { 0 };
    bool m_isNew { true };
    std::unique_ptr<CalendarItemSource> m_source;
    // The calendar the item was read from, when it moves to another.
    String m_storedCalendarIdentifier;
};

} // namespace Orvex
