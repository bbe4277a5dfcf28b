/*
 * Holds the fields that events and reminders share and records in m_changes which of them were
 * set, so that saving can write just those. The setters store first and then mark their bit
 * without comparing, so setting the same value again still counts as a change. Moving fields
 * between an item and its file content is handed to the calendar module.
 */
#include "calendar/CalendarItem.h"

#include "calendar/CalendarModule.h"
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
// Defined here and not in the header, where CalendarItemSource is only declared: the unique_ptr
// needs the complete type to delete it.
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
    // A null link clears the text; going through setURL marks the change in both cases.
    setURL(value ? value->absoluteString() : String());
}

void CalendarItem::setTimeZone(const String& value)
{
    // Marks nothing, as the shared change bits have none for the zone; a kind that must write it
    // overrides this and marks its own, as CalendarEvent does.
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

// Compares identity and not content: two copies with different titles are equal if they stand for
// the same stored item. Since equal items share an identifier, this agrees with hash(); the
// occurrences of one series share a hash but are unequal.
bool CalendarItem::isEqual(const Object& other) const
{
    if (this == &other)
        return true;
    // Makes the cast below valid, and keeps an event from equalling a reminder with the same
    // identifier.
    if (&other.classInfo() != &classInfo())
        return false;
    auto& item = static_cast<const CalendarItem&>(other);
    if (m_identifier != item.m_identifier)
        return false;
    bool occurrence = m_source && m_source->recurrenceId;
    bool otherOccurrence = item.m_source && item.m_source->recurrenceId;
    // The series itself never equals one of its occurrences, though both carry the same
    // identifier.
    if (occurrence != otherOccurrence)
        return false;
    return !occurrence
        || loadModule<CalendarModule>()->compareTimes(*m_source->recurrenceId, *item.m_source->recurrenceId) == 0;
}

String CalendarItem::description() const
{
    return "<" + className() + " " + m_identifier + ": " + m_title + ">";
}

void CalendarItem::readFields(CalendarItemSource& source)
{
    loadModule<CalendarModule>()->readItem(*this, source);
}

void CalendarItem::writeFields(CalendarItemSource& source)
{
    loadModule<CalendarModule>()->writeItem(*this, source);
}

} // namespace Orvex
