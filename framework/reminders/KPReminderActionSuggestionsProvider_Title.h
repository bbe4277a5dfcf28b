#pragma once

#include "reminders/KPReminderActionSuggestionsProvider.h"

// The proposals that need no scoring: the basic actions for an empty title, a web search for a title
// that holds "search", a bookmark for a title that holds a link.
class KPReminderActionSuggestionsProvider_Title final : public KPReminderActionSuggestionsProvider {
    ORVEX_OBJECT(KPReminderActionSuggestionsProvider_Title, KPReminderActionSuggestionsProvider)
public:
    enum class Kind : uint8_t { Default, WebSearch, BookmarkURL };
    explicit KPReminderActionSuggestionsProvider_Title(Kind, Orvex::RefPtr<KPActionDirectory> catalogue = nullptr);

    KPReminderActionSuggestionList actionSuggestionsForReminder(KPReminder*, const Orvex::String& title, KPCalendar*) override;

private:
    KPReminderActionSuggestionList defaultSuggestions(const Orvex::String& title) const;
    KPReminderActionSuggestionList webSearch(const Orvex::String& title) const;
    KPReminderActionSuggestionList bookmark(const Orvex::String& title) const;

    Kind m_kind;
};
