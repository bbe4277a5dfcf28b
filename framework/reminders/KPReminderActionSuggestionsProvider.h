#pragma once

#include "model/KPActionDirectory.h"
#include "runtime/Dictionary.h"
#include "runtime/Object.h"
#include <unordered_set>
#include <vector>

class KPAction;
class KPCalendar;
class KPReminder;
class KPReminderActionSuggestion;

using KPReminderActionSuggestionList = std::vector<Orvex::RefPtr<KPReminderActionSuggestion>>;

// Proposes actions for a reminder from its title. This one scores every action of the catalogue and
// every user action tagged for reminders by the words it shares with the title and the data of the
// title it accepts; its kinds propose one catalogue action each for a title of their form. Safe to
// use from two threads at once: what it keeps is made once and only read afterwards.
class KPReminderActionSuggestionsProvider : public Orvex::Object {
    ORVEX_OBJECT(KPReminderActionSuggestionsProvider, Orvex::Object)
public:
    // Actions come from the catalogue given, else the process's.
    explicit KPReminderActionSuggestionsProvider(Orvex::RefPtr<KPActionDirectory> catalogue = nullptr);

    virtual KPReminderActionSuggestionList actionSuggestionsForReminder(
        KPReminder*, const Orvex::String& title, KPCalendar*);

    // The entry "$$$actionName$$$" holds the text before the first "?"; the query after it gives the
    // arguments as "k=v&..." pairs (names that outside input may not set are dropped), else "$in" and
    // "action_in" both hold the whole query.
    static Orvex::RefPtr<Orvex::Dictionary> parseTitle(const Orvex::String& title);
    static constexpr const char* actionNameKey = "$$$actionName$$$";
    // The text split at every blank and punctuation mark; adjacent marks leave empty words.
    static std::vector<Orvex::String> tokenWordsForString(const Orvex::String&);
    // The words of the action's name and description (trimmed, lowercase) and its tags (lowercase).
    static std::unordered_set<Orvex::String> tokenWordsForAction(const KPAction&);
    // "call", "email", "sms", "chat", "skype", "message": tried in this order.
    static const std::vector<Orvex::String>& contactActionWords();
    // The lowercase words after the action word (which must be a word of the text), at most
    // `maxInputWords` of them unless 0; null when there are none.
    static Orvex::String contactNameForString(const Orvex::String&, const Orvex::String& actionWord, uint32_t maxInputWords);
    // The first name any contact action word gives.
    static Orvex::String contactNameForString(const Orvex::String&);

protected:
    KPActionDirectory& catalogue() const;
    // The action of the catalogue entry with the short identifier; null when there is none.
    Orvex::RefPtr<KPAction> catalogueAction(const Orvex::String& shortUID) const;
    // A suggestion of the kinds: priority 50, the input as "$in" and "action_in".
    KPReminderActionSuggestionList fixedSuggestion(const Orvex::String& shortUID, const Orvex::Value& input) const;

private:
    Orvex::RefPtr<KPActionDirectory> m_catalogue;
};
