#pragma once

#include "forms/KPSupplementalKeyboardKeyAction.h"
#include "runtime/WeakPtr.h"

class KPReminder;
class KPReminderActionSuggestion;
class KPRemindersViewController;

// A suggested action for the edited reminder, titled with the action's name as it is stored (never
// expanded: the name is the catalogue's text, not the person's); a tap attaches a new copy of it. Without
// a suggestion the key is "Add Action", which opens the host's action editor.
class KPReminderActionSuggestionKeyboardKeyAction final : public KPSupplementalKeyboardKeyAction {
    ORVEX_OBJECT(KPReminderActionSuggestionKeyboardKeyAction, KPSupplementalKeyboardKeyAction)
public:
    KPReminderActionSuggestionKeyboardKeyAction() = default;
    static Orvex::RefPtr<KPReminderActionSuggestionKeyboardKeyAction> actionWithReminderActionSuggestion(
        Orvex::RefPtr<KPReminderActionSuggestion>, Orvex::RefPtr<KPReminder>, KPRemindersViewController&);
    void initWithReminderActionSuggestion(Orvex::RefPtr<KPReminderActionSuggestion>, Orvex::RefPtr<KPReminder>, KPRemindersViewController&);

    const Orvex::RefPtr<KPReminderActionSuggestion>& reminderActionSuggestion() const { return m_reminderActionSuggestion; }
    const Orvex::RefPtr<KPReminder>& reminder() const { return m_reminder; }
    Orvex::RefPtr<KPRemindersViewController> remindersViewController() const { return m_remindersViewController.strongRef(); }

    void performAction();
    bool setupButton(KPKeyboardButton&, KPSupplementalKeyboardRow&) override;

private:
    Orvex::RefPtr<KPReminderActionSuggestion> m_reminderActionSuggestion;
    Orvex::RefPtr<KPReminder> m_reminder;
    Orvex::WeakPtr<KPRemindersViewController> m_remindersViewController;
};
