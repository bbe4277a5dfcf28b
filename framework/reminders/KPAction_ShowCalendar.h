#pragma once

#include "model/KPAction.h"

// The system action "showCalendar", which the notification "List '…' created" launches: it posts
// "com.61lanterns.orvex.reminders.calendarCreated" in the process with the identifier of the list it
// was launched with ("calendarIdentifier"). The host registers it among the store's system actions.
class KPAction_ShowCalendar final : public KPAction {
    ORVEX_OBJECT(KPAction_ShowCalendar, KPAction)
public:
    KPAction_ShowCalendar();
    static Orvex::String uid() { return "showCalendar"; }
    static Orvex::RefPtr<KPAction_ShowCalendar> create();
};
