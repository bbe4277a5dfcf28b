#pragma once

#include "tasks/personal/KPTask_FindEvents.h"

// Find Reminders: the incomplete reminders due in a date range, then, for an open range, those without
// a due date.
class KPTask_FindReminders final : public KPTask_FindEvents {
    ORVEX_OBJECT(KPTask_FindReminders, KPTask_FindEvents)
public:
    int32_t calendarEntityType() const override;
    int32_t calendarEntityTypeAccess() const override { return 4; }
    Orvex::String entityWord() const override { return "reminders"; }
    Orvex::String calendarWord() const override { return "list"; }
    std::vector<Orvex::RefPtr<Orvex::CalendarItem>> calendarItems(Orvex::EventStore&, std::optional<Orvex::Date> start,
        std::optional<Orvex::Date> end, const std::vector<Orvex::RefPtr<Orvex::EventCalendar>>&) override;
    bool returnNoDueDateEvents() const override { return true; }
    Orvex::Value eventValueHolder(const Orvex::CalendarItem&) const override;
    const Orvex::ClassInfo& itemClass() const override;
};
