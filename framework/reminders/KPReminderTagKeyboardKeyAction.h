#pragma once

#include "reminders/KPReminderPropertyKeyboardKeyAction.h"

class KPReminder;
class KPRemindersViewController;

// A tag of the edited reminder, added or removed by a tap; without a tag the "+" key, which opens the
// reminder editor with the tags in focus.
class KPReminderTagKeyboardKeyAction final : public KPReminderPropertyKeyboardKeyAction {
    ORVEX_OBJECT(KPReminderTagKeyboardKeyAction, KPReminderPropertyKeyboardKeyAction)
public:
    KPReminderTagKeyboardKeyAction() = default;
    static Orvex::RefPtr<KPReminderTagKeyboardKeyAction> actionWithTitle(
        const Orvex::String& title, const Orvex::RefPtr<KPReminder>&, const Orvex::String& tag, KPRemindersViewController&);
};
