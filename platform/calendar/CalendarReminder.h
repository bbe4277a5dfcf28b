#pragma once

#include "calendar/CalendarItem.h"
#include "calendar/ItemDateComponents.h"
#include <functional>

namespace Orvex {

// A reminder of the calendar store ("EKReminder"), a VTODO.
class CalendarReminder final : public CalendarItem {
    ORVEX_OBJECT(CalendarReminder, CalendarItem)
public:
    CalendarReminder() = default;

    bool isCompleted() const { return m_completed; }
    // Completing sets the completion date to now; reopening clears it.
    void setCompleted(bool);
    std::optional<Date> completionDate() const { return m_completionDate; }
    void setCompletionDate(std::optional<Date>);
    // 0 none, 1 highest ... 9 lowest; other values are taken as 0.
    int32_t priority() const { return m_priority; }
    void setPriority(int32_t);

    const std::optional<ItemDateComponents>& dueDateComponents() const { return m_dueDateComponents; }
    void setDueDateComponents(std::optional<ItemDateComponents>);
    const std::optional<ItemDateComponents>& startDateComponents() const { return m_startDateComponents; }
    void setStartDateComponents(std::optional<ItemDateComponents>);
    // The moments of the components, nil when there are none.
    Value dueDate() const;
    Value startDate() const;
    Value completionDateValue() const { return m_completionDate ? Value(*m_completionDate) : Value(); }
    // A due date without a time of day.
    bool isAllDay() const { return m_dueDateComponents && !m_dueDateComponents->hasTime; }
    // Sets the zone of both date components (their wall-clock times stay).
    void setTimeZone(const String&) override;

    // What the "notes" property of reminder values reads and writes: the notes through the installed
    // filter (the framework keeps its own data in reminders' notes, which other readers do not see and
    // writers keep), the notes as they are without one.
    struct NotesFilter {
        std::function<String(const String& notes)> read;
        std::function<String(const String& notes, const String& text)> write;
    };
    static void installNotesFilter(NotesFilter);
    String readableNotes() const;
    void setReadableNotes(const String&);

private:
    friend struct CalendarItemCodec;
    friend struct CalendarQuickReader;
    friend class EventStore;
    // Every field of the other reminder, not its file.
    void copyFields(const CalendarReminder&);
    enum : uint32_t {
        CompletionChange = FirstKindChange,
        PriorityChange = FirstKindChange << 1,
        DueChange = FirstKindChange << 2,
        StartChange = FirstKindChange << 3,
    };
    bool isEvent() const override { return false; }

    bool m_completed { false };
    std::optional<Date> m_completionDate;
    int32_t m_priority { 0 };
    std::optional<ItemDateComponents> m_dueDateComponents;
    std::optional<ItemDateComponents> m_startDateComponents;
    // The moments as read, in the file's own zone definitions.
    std::optional<Date> m_dueDate;
    std::optional<Date> m_startDate;
};

} // namespace Orvex
