/*
 * Presents calendar events by title and dates, and passes previewing on to the event UI support.
 * The value may be an event or a holder of one, and getEvent settles which for the title, subtitle
 * and preview. A value that yields no event gets null texts and no preview.
 */
#include "viewers/KPDataDescriptor_Event.h"

#include "calendar/CalendarEvent.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Format.h"
#include "services/KPBundleImage.h"
#include "services/KPEventStoreSupport.h"
#include "time/TimeZone.h"
#include "utilities/KPEventValueHolder.h"
#include "utilities/NSDateExtended.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPDataDescriptor_Event)

RefPtr<CalendarEvent> KPDataDescriptor_Event::getEvent(const Value& value)
{
    if (auto* event = value.as<CalendarEvent>())
        return event;
    // The holder's content is cast as well, so a holder without a calendar event gives null.
    if (auto* holder = value.as<KPEventValueHolder>())
        return holder->value().asRef<CalendarEvent>();
    return nullptr;
}

String KPDataDescriptor_Event::eventDates(const CalendarEvent& event)
{
    // An event that names no zone passes a null zone on to the formatting; start and end share the
    // same one.
    RefPtr<TimeZone> zone = event.timeZone().isEmpty() ? nullptr : TimeZone::named(event.timeZone());
    // An all-day event leaves out the times and says so in front.
    if (event.isAllDay()) {
        return format("All Day: %@ - %@", { NSDateExtended::descriptionWithFormat(event.startDate(), "%s", zone),
                                              NSDateExtended::descriptionWithFormat(event.endDate(), "%s", zone) });
    }
    return format("%@ - %@", { NSDateExtended::descriptionWithFormat(event.startDate(), "%s,s", zone),
                                 NSDateExtended::descriptionWithFormat(event.endDate(), "%s,s", zone) });
}

const ClassInfo& KPDataDescriptor_Event::dataClass() const
{
    return CalendarEvent::staticClass();
}

String KPDataDescriptor_Event::titleForData(const Value& value)
{
    auto event = getEvent(value);
    return event ? event->title() : String();
}

String KPDataDescriptor_Event::subTitleForData(const Value& value)
{
    auto event = getEvent(value);
    return event ? eventDates(*event) : String();
}

RefPtr<Image> KPDataDescriptor_Event::thumbnailForData(const Value&)
{
    return KPBundleImage::named("calendar");
}

void KPDataDescriptor_Event::previewData(const Value& value, const String&, ViewController* parent)
{
    auto event = getEvent(value);
    auto support = KPEventStoreSupport::eventStoreSupport();
    // The event store support and its UI support may each be absent; without either, or without an
    // event, nothing is shown.
    auto ui = support ? support->eventUISupport() : nullptr;
    if (event && ui)
        ui->previewEvent(Value(event), parent, {});
}
