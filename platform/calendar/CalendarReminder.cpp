/*
 * Keeps a reminder's linked values in step: the completed flag with the completion date, and the
 * date components with the moments worked out from them. The setters store a value, recompute what
 * depends on it and mark a change bit. Notes seen through the "notes" property pass through a
 * filter installed once for all reminders, while notes() itself stays raw. EventStore reads a
 * file's fields into one reminder and clones it with copyFields.
 */
#include "calendar/CalendarReminder.h"

#include "core/InstalledFunction.h"
#include "runtime/ClassBuilder.h"

namespace Orvex {

ORVEX_DEFINE_CLASS_NAMED(CalendarReminder, "EKReminder",
                         b.property<&CalendarReminder::isCompleted, &CalendarReminder::setCompleted>("completed");
                         b.property<&CalendarReminder::completionDateValue>("completionDate");
                         b.property<&CalendarReminder::priority, &CalendarReminder::setPriority>("priority");
                         b.property<&CalendarReminder::dueDate>("dueDate");
                         b.property<&CalendarReminder::startDate>("startDate");
                         b.property<&CalendarReminder::readableNotes, &CalendarReminder::setReadableNotes>("notes"))

namespace {
InstalledFunction<CalendarReminder::NotesFilter>& notesFilter()
{
    // Created on first use, so a filter can be installed from another file's static initialiser
    // whatever the order.
    static InstalledFunction<CalendarReminder::NotesFilter> filter;
    return filter;
}
} // namespace

void CalendarReminder::installNotesFilter(NotesFilter filter)
{
    notesFilter().install(std::move(filter));
}

String CalendarReminder::readableNotes() const
{
    NotesFilter filter = notesFilter().get();
    return filter.read ? filter.read(notes()) : notes();
}

void CalendarReminder::setReadableNotes(const String& text)
{
    // The filter gets the present notes as well as the new text, so it can carry over what reading
    // hides. Without a write function the text replaces the notes whole.
    NotesFilter filter = notesFilter().get();
    setNotes(filter.write ? filter.write(notes(), text) : text);
}

void CalendarReminder::setCompleted(bool value)
{
    // Completing a reminder that is already completed keeps its date; a completed one without a
    // date gets the present time. The test needs the old flag, so it comes before the assignment.
    if (value != m_completed || (value && !m_completionDate))
        m_completionDate = value ? std::optional<Date>(Date::now()) : std::nullopt;
    m_completed = value;
    markChanged(CompletionChange);
}

void CalendarReminder::setCompletionDate(std::optional<Date> value)
{
    m_completionDate = value;
    m_completed = value.has_value();
    markChanged(CompletionChange);
}

void CalendarReminder::setPriority(int32_t value)
{
    // Both 10 and -1 become 0.
    m_priority = value >= 0 && value <= 9 ? value : 0;
    markChanged(PriorityChange);
}

void CalendarReminder::setDueDateComponents(std::optional<ItemDateComponents> value)
{
    m_dueDateComponents = std::move(value);
    m_dueDate = m_dueDateComponents ? m_dueDateComponents->date() : std::nullopt;
    // Only a due date with a time of day sets the reminder's zone; an all-day or cleared date
    // leaves it alone.
    if (m_dueDateComponents && m_dueDateComponents->hasTime)
        m_timeZone = m_dueDateComponents->timeZone;
    markChanged(DueChange);
}

void CalendarReminder::setStartDateComponents(std::optional<ItemDateComponents> value)
{
    m_startDateComponents = std::move(value);
    m_startDate = m_startDateComponents ? m_startDateComponents->date() : std::nullopt;
    markChanged(StartChange);
}

void CalendarReminder::setTimeZone(const String& value)
{
    CalendarItem::setTimeZone(value);
    for (auto* components : { &m_dueDateComponents, &m_startDateComponents }) {
        if (*components && (*components)->hasTime)
            (*components)->timeZone = value;
    }
    // The moments derive from the components, so they are worked out again: 09:00 stays 09:00 but
    // falls at another instant in the new zone.
    m_dueDate = m_dueDateComponents ? m_dueDateComponents->date() : std::nullopt;
    m_startDate = m_startDateComponents ? m_startDateComponents->date() : std::nullopt;
    markChanged(DueChange | StartChange);
}

Value CalendarReminder::dueDate() const
{
    return m_dueDate ? Value(*m_dueDate) : Value();
}
Value CalendarReminder::startDate() const
{
    return m_startDate ? Value(*m_startDate) : Value();
}

void CalendarReminder::copyFields(const CalendarReminder& other)
{
    // m_source is left out, so the copy belongs to no file until EventStore::makeItem gives it
    // one. makeItem also replaces the copied calendar and clears the change bits.
    m_identifier = other.m_identifier;
    m_calendar = other.m_calendar;
    m_title = other.m_title;
    m_location = other.m_location;
    m_notes = other.m_notes;
    m_url = other.m_url;
    m_timeZone = other.m_timeZone;
    m_creationDate = other.m_creationDate;
    m_lastModifiedDate = other.m_lastModifiedDate;
    m_hasRecurrenceRules = other.m_hasRecurrenceRules;
    m_alarms = other.m_alarms;
    m_changes = other.m_changes;
    m_isNew = other.m_isNew;
    m_storedCalendarIdentifier = other.m_storedCalendarIdentifier;
    m_completed = other.m_completed;
    m_completionDate = other.m_completionDate;
    m_priority = other.m_priority;
    m_dueDateComponents = other.m_dueDateComponents;
    m_startDateComponents = other.m_startDateComponents;
    m_dueDate = other.m_dueDate;
    m_startDate = other.m_startDate;
}

} // namespace Orvex
