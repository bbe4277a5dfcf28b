#pragma once

#include "viewers/KPDataDescriptor.h"

namespace Orvex {
class CalendarEvent;
}

// Calendar events (type 7): the title over the dates in the event's own zone; previewed by the host's
// event UI support when one is installed.
class KPDataDescriptor_Event final : public KPDataDescriptor {
    ORVEX_OBJECT(KPDataDescriptor_Event, KPDataDescriptor)
public:
    KPDataDescriptor_Event() = default;

    // An event itself or a holder's event.
    static Orvex::RefPtr<Orvex::CalendarEvent> getEvent(const Orvex::Value&);
    // "All Day: <start> - <end>" in short dates, or short date and time on both sides.
    static Orvex::String eventDates(const Orvex::CalendarEvent&);

    const Orvex::ClassInfo& dataClass() const override;
    Orvex::String titleForData(const Orvex::Value&) override;
    Orvex::String subTitleForData(const Orvex::Value&) override;
    Orvex::RefPtr<Orvex::Image> thumbnailForData(const Orvex::Value&) override;
    bool canPreviewData(const Orvex::Value&, const Orvex::Array*) override { return true; }
    void previewData(const Orvex::Value&, const Orvex::String& dataName, Orvex::ViewController* parent) override;
};
