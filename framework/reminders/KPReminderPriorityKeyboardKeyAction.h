#pragma once

#include "reminders/KPReminderPropertyKeyboardKeyAction.h"

class KPReminder;
class KPRemindersViewController;

// A priority value of the edited reminder; selected while the reminder has it.
class KPReminderPriorityKeyboardKeyAction final : public KPReminderPropertyKeyboardKeyAction {
    ORVEX_OBJECT(KPReminderPriorityKeyboardKeyAction, KPReminderPropertyKeyboardKeyAction)
public:
    KPReminderPriorityKeyboardKeyAction() = default;
    static Orvex::RefPtr<KPReminderPriorityKeyboardKeyAction> actionWithTitle(
        const Orvex::String& title, const Orvex::RefPtr<KPReminder>&, uint64_t priority, KPRemindersViewController&);
};
