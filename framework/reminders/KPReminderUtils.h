#pragma once

#include "runtime/String.h"

class KPAction;
class KPReminder;

// The uids of the actions attached to reminders: "reminder:" followed by a uid.
class KPReminderUtils final {
public:
    // "reminder:" and the action's current uid; the reminder does not enter it.
    static Orvex::String actionUIDForReminder(const KPReminder*, const KPAction&);
    // YES when the uid begins with "reminder:" exactly (case counts); NO for an empty uid.
    static bool isReminderActionUID(const Orvex::String& uid);
};
