#pragma once

#include "core/RefPtr.h"
#include "runtime/String.h"

class KPAction;

// A reminder that carries an action ("reminder:" identifiers), as the tasks that change their run's
// action reach it through the run variable "reminder". The reminders subsystem adopts it.
class KPReminderActionOwner {
public:
    static constexpr const char* protocolName = "KPReminderActionOwner";
    virtual ~KPReminderActionOwner() = default;

    virtual Orvex::RefPtr<KPAction> reminderAction() const = 0;
    virtual void setReminderAction(const Orvex::RefPtr<KPAction>&) = 0;
    // Saves the reminder through its data source; NO with the reason otherwise.
    virtual bool saveReminder(Orvex::String* error) = 0;
};
