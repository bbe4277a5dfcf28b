#pragma once

#include "calendar/ItemDateComponents.h"
#include "reminders/KPReminderPropertyKeyboardKeyAction.h"
#include <optional>

class KPReminder;
class KPRemindersViewController;

// A due day of the edited reminder (today, tomorrow, the weekend, another day), titled with the day;
// a tap on the day in use clears the due date. The custom key without a day opens the due-date prompt.
class KPReminderDueDateKeyboardKeyAction final : public KPReminderPropertyKeyboardKeyAction {
    ORVEX_OBJECT(KPReminderDueDateKeyboardKeyAction, KPReminderPropertyKeyboardKeyAction)
public:
    KPReminderDueDateKeyboardKeyAction() = default;
    // The title format takes the day as "d MMM" in the reminder's time zone.
    static Orvex::RefPtr<KPReminderDueDateKeyboardKeyAction> actionWithRemindersViewController(KPRemindersViewController&,
        const Orvex::RefPtr<KPReminder>&, std::optional<Orvex::ItemDateComponents>, const Orvex::String& titleFormat, bool isCustomDate);
    // Equal day, month and year values, as stored.
    static bool sameDay(const Orvex::ItemDateComponents&, const Orvex::ItemDateComponents&);
    // The day as the key shows it: "d MMM", past-the-end days normalised.
    static Orvex::String dayTitle(const Orvex::ItemDateComponents&, const Orvex::String& timeZone);

    const std::optional<Orvex::ItemDateComponents>& dateComponents() const { return m_dateComponents; }

private:
    std::optional<Orvex::ItemDateComponents> m_dateComponents;
    bool m_isCustomDate { false };
};
