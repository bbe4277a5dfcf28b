/*
 * Pairs an action word with the short identifier of a catalogue action, one pair for each factory
 * function. A title is searched for a name behind the word, and the name becomes the input of the
 * one suggestion that the base class builds.
 */
#include "reminders/KPReminderActionSuggestionsProvider_Contact.h"

#include "model/KPActionDirectory.h"
#include "runtime/ClassBuilder.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPReminderActionSuggestionsProvider_Contact)

KPReminderActionSuggestionsProvider_Contact::KPReminderActionSuggestionsProvider_Contact(
    String actionWord, String shortUID, RefPtr<KPActionDirectory> catalogue)
    : KPReminderActionSuggestionsProvider(std::move(catalogue))
    , m_actionWord(std::move(actionWord))
    , m_shortUID(std::move(shortUID))
{
}

RefPtr<KPReminderActionSuggestionsProvider_Contact> KPReminderActionSuggestionsProvider_Contact::callContact(RefPtr<KPActionDirectory> catalogue)
{
    // The first string is the word looked for in the title, the second the catalogue entry; the
    // two may differ, as "skype" and "skypeContact" do.
    return make<KPReminderActionSuggestionsProvider_Contact>("call", "callContact", std::move(catalogue));
}

RefPtr<KPReminderActionSuggestionsProvider_Contact> KPReminderActionSuggestionsProvider_Contact::emailContact(RefPtr<KPActionDirectory> catalogue)
{
    return make<KPReminderActionSuggestionsProvider_Contact>("email", "emailContact", std::move(catalogue));
}

RefPtr<KPReminderActionSuggestionsProvider_Contact> KPReminderActionSuggestionsProvider_Contact::smsContact(RefPtr<KPActionDirectory> catalogue)
{
    return make<KPReminderActionSuggestionsProvider_Contact>("sms", "smsContact", std::move(catalogue));
}

RefPtr<KPReminderActionSuggestionsProvider_Contact> KPReminderActionSuggestionsProvider_Contact::skypeCallContact(RefPtr<KPActionDirectory> catalogue)
{
    return make<KPReminderActionSuggestionsProvider_Contact>("skype", "skypeContact", std::move(catalogue));
}

KPReminderActionSuggestionList KPReminderActionSuggestionsProvider_Contact::actionSuggestionsForReminder(
    KPReminder*, const String& title, KPCalendar*)
{
    // With the word "call", the title "call anna smith tomorrow" gives "anna smith", because the
    // limit of two cuts off what follows.
    String name = contactNameForString(title, m_actionWord, 2);
    // No name comes back when the word is missing or when nothing follows it.
    if (name.isEmpty())
        return {};
    return fixedSuggestion(m_shortUID, Value(name));
}
