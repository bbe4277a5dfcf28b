/*
 * Exposes a calendar event to the runtime and writes calendar items out as text.
 * detailedDescription() works only on the item passed in, while description() goes through value()
 * and can therefore trigger the fetch of the event.
 */
#include "utilities/KPEventValueHolder.h"

#include "calendar/CalendarEvent.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Format.h"
#include "time/TimeZone.h"
#include "utilities/NSDateExtended.h"

using namespace Orvex;

// Both getters return a plain Value, so the type the runtime should report is spelled out.
ORVEX_DEFINE_CLASS(KPEventValueHolder, b.property<&KPEventValueHolder::eventValue>("eventValue", "@\"EKEvent\"");
                   b.property<&KPEventValueHolder::event>("event", "@\"EKEvent\"");
                   b.conforms(KPSerializableProtocols::serializable))

String KPEventValueHolder::detailedDescription(const CalendarItem* item)
{
    if (!item)
        return {};
    // A null title becomes an empty text, so later parts have something to be appended to.
    String text = item->title().isNull() ? String::empty() : item->title();
    // Only events get the start and end lines; another kind of calendar item goes straight on to
    // location and notes.
    if (const auto* event = dynamic_cast<const CalendarEvent*>(item)) {
        // A floating event has no zone of its own: its dates read in the current one.
        RefPtr<TimeZone> zone = item->timeZone().isEmpty() ? nullptr : TimeZone::named(item->timeZone());
        if (event->isAllDay()) {
            text = text
                + format("\nAll Day: %@ - %@\n",
                    { NSDateExtended::descriptionWithFormat(event->startDate(), "%s", zone),
                        NSDateExtended::descriptionWithFormat(event->endDate(), "%s", zone) });
        } else {
            text = text
                + format("\n%@ - %@\n",
                    { NSDateExtended::descriptionWithFormat(event->startDate(), "%s,s", zone),
                        NSDateExtended::descriptionWithFormat(event->endDate(), "%s,s", zone) });
        }
    }
    if (!item->location().isEmpty())
        text = text + format("\nLocation: %@", { item->location() });
    if (!item->notes().isEmpty())
        text = text + "\n-----------------\n" + item->notes();
    return text;
}

String KPEventValueHolder::description() const
{
    // The local Value is kept while the pointer taken from it is in use.
    Value item = value();
    if (auto* event = item.as<CalendarItem>())
        return event->title();
    return {};
}
