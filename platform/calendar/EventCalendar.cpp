/*
 * Publishes a calendar's title, identifier, colour and type to the runtime as EKCalendar, with
 * identifier and type read-only, and compares calendars by identifier alone.
 */
#include "calendar/EventCalendar.h"

#include "runtime/ClassBuilder.h"

namespace Orvex {

ORVEX_DEFINE_CLASS_NAMED(
    EventCalendar, "EKCalendar", b.property<&EventCalendar::title, &EventCalendar::setTitle>("title");
    b.property<&EventCalendar::calendarIdentifier>("calendarIdentifier");
    b.property<&EventCalendar::color, &EventCalendar::setColor>("color");
    b.property<&EventCalendar::entityType>("entityType"))

bool EventCalendar::isEqual(const Object& other) const
{
    if (this == &other)
        return true;
    // The cast below needs this class test first; an object of another class is simply unequal.
    if (!other.isMemberOf(staticClass()))
        return false;
    return m_identifier == static_cast<const EventCalendar&>(other).m_identifier;
}

String EventCalendar::description() const
{
    return "<EKCalendar " + m_identifier + ": " + m_title + ">";
}

} // namespace Orvex
