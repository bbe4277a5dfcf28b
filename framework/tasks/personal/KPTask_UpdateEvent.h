#pragma once

#include "engine/KPTask.h"

namespace Orvex {
class CalendarItem;
}

// Update Event: saves the event its input carries (a list: its first element), with the changes earlier
// tasks made to it. Update Reminder saves a reminder.
class KPTask_UpdateEvent : public KPTask {
    ORVEX_OBJECT(KPTask_UpdateEvent, KPTask)
public:
    KPTaskResult perform(const Orvex::RefPtr<KPActionContext>&, const Orvex::Value& parent) override;
    Orvex::RefPtr<Orvex::Set> accessRequired() const override;
    Orvex::String descriptionMarkup() const override;

    virtual int32_t calendarEntityType() const;
    virtual int32_t calendarEntityTypeAccess() const { return 3; }
    virtual Orvex::String entityWord() const { return "event"; }
    // The item a value stands for: the item itself or its holder; null for anything else.
    virtual Orvex::RefPtr<Orvex::CalendarItem> calendarItemForValue(const Orvex::Value&) const;
};
