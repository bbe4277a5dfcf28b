#pragma once

#include "utilities/KPCalendarItemValueHolder.h"

// Holds an event of the calendar store by its identifier; the event is fetched on first use and kept
// (also across `reset`).
class KPEventValueHolder final : public KPCalendarItemValueHolder {
    ORVEX_OBJECT(KPEventValueHolder, KPCalendarItemValueHolder)
public:
    KPEventValueHolder() = default;

    // The title, the start and end (dates alone for an all-day event) and, when present, the location
    // and notes. Null without an item.
    static Orvex::String detailedDescription(const Orvex::CalendarItem*);

    Orvex::Value eventValue() const { return value(); }
    // The fetched item, or none; fetches nothing.
    Orvex::Value event() const { return KPValueHolder::value(); }
    Orvex::Value value() const override { return fetchCalendarItem(); }
    // The event's title.
    Orvex::String description() const override;
};
