#pragma once

#include "reminders/KPReminderActionSuggestionsProvider.h"

// Proposes a catalogue action that reaches a person for a title of the form "<word> <name>": call,
// e-mail, message or video call, with the name (at most two words) as input.
class KPReminderActionSuggestionsProvider_Contact final : public KPReminderActionSuggestionsProvider {
    ORVEX_OBJECT(KPReminderActionSuggestionsProvider_Contact, KPReminderActionSuggestionsProvider)
public:
    KPReminderActionSuggestionsProvider_Contact(Orvex::String actionWord, Orvex::String shortUID,
        Orvex::RefPtr<KPActionDirectory> catalogue = nullptr);
    static Orvex::RefPtr<KPReminderActionSuggestionsProvider_Contact> callContact(Orvex::RefPtr<KPActionDirectory> = nullptr);
    static Orvex::RefPtr<KPReminderActionSuggestionsProvider_Contact> emailContact(Orvex::RefPtr<KPActionDirectory> = nullptr);
    static Orvex::RefPtr<KPReminderActionSuggestionsProvider_Contact> smsContact(Orvex::RefPtr<KPActionDirectory> = nullptr);
    static Orvex::RefPtr<KPReminderActionSuggestionsProvider_Contact> skypeCallContact(Orvex::RefPtr<KPActionDirectory> = nullptr);

    KPReminderActionSuggestionList actionSuggestionsForReminder(KPReminder*, const Orvex::String& title, KPCalendar*) override;

private:
    Orvex::String m_actionWord;
    Orvex::String m_shortUID;
};
