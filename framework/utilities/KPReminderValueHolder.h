#pragma once

#include "utilities/KPCalendarItemValueHolder.h"

// Holds a reminder of the calendar store by its identifier; the reminder is fetched on first use and
// kept (also across `reset`).
class KPReminderValueHolder final : public KPCalendarItemValueHolder {
    ORVEX_OBJECT(KPReminderValueHolder, KPCalendarItemValueHolder)
public:
    KPReminderValueHolder() = default;

    // The title, the completion and, when present, the due date, priority, location, link and notes,
    // one per line. Null without an item.
    static Orvex::String detailedDescription(const Orvex::CalendarItem*);
    // "None" for 0, "High" for 1 to 4, "Medium" for 5, "Low" for anything else.
    static Orvex::String formatPriority(int64_t priority);

    Orvex::Value reminderValue() const { return value(); }
    // The fetched item, or none; fetches nothing.
    Orvex::Value reminder() const { return KPValueHolder::value(); }
    Orvex::Value value() const override { return fetchCalendarItem(); }
    // The reminder's title.
    Orvex::String description() const override;
};
