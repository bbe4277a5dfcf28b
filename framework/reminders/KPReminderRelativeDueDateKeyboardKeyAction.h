#pragma once

#include "reminders/KPReminderPropertyKeyboardKeyAction.h"

class KPReminder;
class KPRemindersViewController;

// A relative due date of a template's reminder (today, tomorrow, the weekend, in n days); a tap on the
// one in use clears it.
class KPReminderRelativeDueDateKeyboardKeyAction final : public KPReminderPropertyKeyboardKeyAction {
    ORVEX_OBJECT(KPReminderRelativeDueDateKeyboardKeyAction, KPReminderPropertyKeyboardKeyAction)
public:
    KPReminderRelativeDueDateKeyboardKeyAction() = default;
    static Orvex::RefPtr<KPReminderRelativeDueDateKeyboardKeyAction> actionWithTitle(
        const Orvex::String& title, const Orvex::RefPtr<KPReminder>&, int32_t relativeDueDate, KPRemindersViewController&);
};
