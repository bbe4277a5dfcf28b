/*
 * Turns the base class's save into one for reminders by overriding the four hooks that its
 * perform, access set and description call.
 */
#pragma once

#include "tasks/personal/KPTask_UpdateEvent.h"

// Update Reminder: saves the reminder its input carries.
class KPTask_UpdateReminder final : public KPTask_UpdateEvent {
    ORVEX_OBJECT(KPTask_UpdateReminder, KPTask_UpdateEvent)
public:
    int32_t calendarEntityType() const override;
    int32_t calendarEntityTypeAccess() const override { return 4; }
    Orvex::String entityWord() const override { return "reminder"; }
    Orvex::RefPtr<Orvex::CalendarItem> calendarItemForValue(const Orvex::Value&) const override;
};
