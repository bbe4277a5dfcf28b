#include "calendar/CalendarReminder.h"

#include "calendar/ICalendarSupport.h"
#include "runtime/ClassBuilder.h"

namespace Orvex {

ORVEX_DEFINE_CLASS_NAMED(CalendarReminder, "EKReminder",
                         b.property<&CalendarReminder::isCompleted, &CalendarReminder::setCompleted>("completed");
                         b.property<&CalendarReminder::completionDateValue>("completionDate");
                         b.property<&CalendarReminder::priority, &CalendarReminder::setPriority>("priority");
                         b.property<&CalendarReminder::dueDate>("dueDate");
                         b.property<&CalendarReminder::startDate>("startDate"))

void CalendarReminder::setCompleted(bool value)
{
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
    m_priority = value >= 0 && value <= 9 ? value : 0;
    markChanged(PriorityChange);
}

void CalendarReminder::setDueDateComponents(std::optional<ItemDateComponents> value)
{
    m_dueDateComponents = std::move(value);
    m_dueDate = m_dueDateComponents ? m_dueDateComponents->date() : std::nullopt;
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

void CalendarReminder::readKindFields(CalendarItemSource& source)
{
    icalcomponent* component = source.master;
    icalproperty* completed = icalcomponent_get_first_property(component, ICAL_COMPLETED_PROPERTY);
    m_completionDate
        = completed ? std::optional<Date>(ICal::dateOf(icalproperty_get_completed(completed))) : std::nullopt;
    icalproperty* status = icalcomponent_get_first_property(component, ICAL_STATUS_PROPERTY);
    m_completed = completed || (status && icalproperty_get_status(status) == ICAL_STATUS_COMPLETED);
    icalproperty* priority = icalcomponent_get_first_property(component, ICAL_PRIORITY_PROPERTY);
    m_priority = priority ? icalproperty_get_priority(priority) : 0;
    if (m_priority < 0 || m_priority > 9)
        m_priority = 0;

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
    read(ICAL_DUE_PROPERTY, m_dueDateComponents, m_dueDate);
    read(ICAL_DTSTART_PROPERTY, m_startDateComponents, m_startDate);
    m_timeZone = m_dueDateComponents ? m_dueDateComponents->timeZone
        : m_startDateComponents      ? m_startDateComponents->timeZone
                                     : String();
}

void CalendarReminder::writeKindFields(CalendarItemSource& source)
{
    icalcomponent* component = source.master;
    icalcomponent* calendar = source.calendar.get();
    if (changed(CompletionChange)) {
        ICal::removeAll(component, ICAL_COMPLETED_PROPERTY);
        ICal::removeAll(component, ICAL_STATUS_PROPERTY);
        ICal::removeAll(component, ICAL_PERCENTCOMPLETE_PROPERTY);
        if (m_completed) {
            icaltimetype when = ICal::localTime(m_completionDate.value_or(Date::now()), "UTC", false);
            when.zone = icaltimezone_get_utc_timezone();
            icalcomponent_add_property(component, icalproperty_new_completed(when));
            icalcomponent_add_property(component, icalproperty_new_status(ICAL_STATUS_COMPLETED));
            icalcomponent_add_property(component, icalproperty_new_percentcomplete(100));
        } else {
            icalcomponent_add_property(component, icalproperty_new_status(ICAL_STATUS_NEEDSACTION));
        }
    }
    if (changed(PriorityChange)) {
        ICal::removeAll(component, ICAL_PRIORITY_PROPERTY);
        if (m_priority)
            icalcomponent_add_property(component, icalproperty_new_priority(m_priority));
    }
    auto write = [&](icalproperty_kind kind, const std::optional<ItemDateComponents>& components) {
        std::optional<icaltimetype> time;
        if (components)
            time = ICal::timeOf(*components);
        ICal::setTime(component, calendar, kind, time, components ? components->timeZone : String());
    };
    if (changed(DueChange))
        write(ICAL_DUE_PROPERTY, m_dueDateComponents);
    if (changed(StartChange))
        write(ICAL_DTSTART_PROPERTY, m_startDateComponents);
}

} // namespace Orvex
