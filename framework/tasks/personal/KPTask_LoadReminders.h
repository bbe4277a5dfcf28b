/*
 * Declares the reminder variant of the event-loading task purely through overrides: it adds no
 * fields and no perform of its own, so the base class drives these answers.
 */
#pragma once

#include "tasks/personal/KPTask_LoadEvents.h"

// Load Reminders: reminder value holders from calendar-item identifiers.
class KPTask_LoadReminders final : public KPTask_LoadEvents {
    ORVEX_OBJECT(KPTask_LoadReminders, KPTask_LoadEvents)
public:
    int32_t calendarEntityTypeAccess() const override { return 4; }
    Orvex::String entityWord() const override { return "reminders"; }
    Orvex::Value createValueHolder(const Orvex::String& identifier) const override;
    const Orvex::ClassInfo& itemClass() const override;
};
