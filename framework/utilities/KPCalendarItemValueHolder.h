#pragma once

#include "utilities/KPValueHolder.h"

namespace Orvex {
class CalendarItem;
}

// Holds an event or reminder of the calendar store by its calendar-item identifier (`valueID`, a
// text). Stored as the base record alone; the item is fetched again when it is needed.
class KPCalendarItemValueHolder : public KPValueHolder {
    ORVEX_OBJECT(KPCalendarItemValueHolder, KPValueHolder)
public:
    KPCalendarItemValueHolder() = default;

    Orvex::Value calendarItem() const { return value(); }

protected:
    // The kept item, else the store's item with the identifier, kept when found (of whichever kind it
    // is); an item the store does not know gives none and is asked for again at the next read.
    Orvex::Value fetchCalendarItem() const;
};
