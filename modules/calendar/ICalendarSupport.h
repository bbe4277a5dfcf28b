#pragma once

// The calendar module's own: libical's side of items and files.

#include "calendar/CalendarModule.h"
#include "calendar/ItemDateComponents.h"
#include "runtime/Date.h"
#include "runtime/String.h"
#include <libical/ical.h>
#include <memory>
#include <optional>

namespace Orvex {

namespace ICal {

struct ComponentDeleter {
    void operator()(icalcomponent* component) const { icalcomponent_free(component); }
};
using ComponentPtr = std::unique_ptr<icalcomponent, ComponentDeleter>;

// The platform's opaque documents, components and times are libical's.
inline icalcomponent* component(const CalendarDocument* document)
{
    return reinterpret_cast<icalcomponent*>(const_cast<CalendarDocument*>(document));
}
inline icalcomponent* component(CalendarComponent* item)
{
    return reinterpret_cast<icalcomponent*>(item);
}
inline CalendarDocument* document(icalcomponent* component)
{
    return reinterpret_cast<CalendarDocument*>(component);
}
inline CalendarComponent* handle(icalcomponent* component)
{
    return reinterpret_cast<CalendarComponent*>(component);
}
inline icaltimetype icalTime(const CalendarTime& time)
{
    return { time.year, time.month, time.day, time.hour, time.minute, time.second, time.isDate, time.isDaylight,
        static_cast<const icaltimezone*>(time.zone) };
}
inline CalendarTime calendarTime(const icaltimetype& time)
{
    return { time.year, time.month, time.day, time.hour, time.minute, time.second, time.is_date, time.is_daylight,
        time.zone };
}

// The zone of an identifier ("UTC" included): a zone of the time-zone database, else one defined
// in the calendar (files of other programs name zones of their own), else null.
icaltimezone* zoneNamed(const String& name, icalcomponent* calendar = nullptr);
// The identifier of the process's current zone ($TZ, /etc/timezone, /etc/localtime), else "UTC".
String currentZoneName();
// The identifier of a time's zone: "UTC", the zone's location, the TZID as written, or null (floating).
String zoneNameOf(const icaltimetype&, icalproperty*);

// The moment of a time; floating times and days in the current zone.
Date dateOf(icaltimetype);
// The wall-clock time of the moment in the zone (the current zone when null; UTC when the zone is
// unknown), without zone attached.
icaltimetype localTime(Date, const String& zoneName, bool isDate, icalcomponent* calendar = nullptr);

ItemDateComponents componentsOf(const icaltimetype&, icalproperty*);
icaltimetype timeOf(const ItemDateComponents&);

// Replaces the property of that kind by one holding the wall-clock time in the named zone (TZID and,
// for zones other than UTC, a VTIMEZONE in the calendar unless it has one); removes it for no time.
// A time in a zone that is neither known nor defined in the calendar is written floating.
void setTime(icalcomponent* component, icalcomponent* calendar, icalproperty_kind, std::optional<icaltimetype>,
    const String& zoneName);

String text(icalcomponent*, icalproperty_kind);
// Replaces the property by one with the text; removes it for a null or empty text.
void setText(icalcomponent*, icalproperty_kind, const String&);
void removeAll(icalcomponent*, icalproperty_kind);

} // namespace ICal

} // namespace Orvex
