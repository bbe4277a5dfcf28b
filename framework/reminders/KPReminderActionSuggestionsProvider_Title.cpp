/*
 * Answers for one kind of title, fixed when the object is made. The switch leads to one private
 * method, and a title that does not fit the kind gives an empty list, so several of these objects
 * can be asked about the same title. The web search and the bookmark end in fixedSuggestion, while
 * the basic actions are built here.
 */
#include "reminders/KPReminderActionSuggestionsProvider_Title.h"

#include "model/KPAction.h"
#include "model/KPActionDirectory.h"
#include "model/KPActionDirectoryEntry_Action.h"
#include "net/URL.h"
#include "reminders/KPReminderActionSuggestion.h"
#include "runtime/Array.h"
#include "runtime/ClassBuilder.h"
#include "tasks/textweb/KPTask_ExtractData.h"
#include "text/DataDetector.h"
#include "utilities/NSStringExtended.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPReminderActionSuggestionsProvider_Title)

KPReminderActionSuggestionsProvider_Title::KPReminderActionSuggestionsProvider_Title(Kind kind, RefPtr<KPActionDirectory> catalogue)
    : KPReminderActionSuggestionsProvider(std::move(catalogue))
    , m_kind(kind)
{
}

KPReminderActionSuggestionList KPReminderActionSuggestionsProvider_Title::actionSuggestionsForReminder(
    KPReminder*, const String& title, KPCalendar*)
{
    // There is no default label, so a compiler can warn when a Kind is added without a case.
    switch (m_kind) {
    case Kind::Default:
        return defaultSuggestions(title);
    case Kind::WebSearch:
        return webSearch(title);
    case Kind::BookmarkURL:
        return bookmark(title);
    }
    return {};
}

KPReminderActionSuggestionList KPReminderActionSuggestionsProvider_Title::defaultSuggestions(const String& title) const
{
    KPReminderActionSuggestionList suggestions;
    if (!title.isEmpty())
        return suggestions;
    for (const char* shortUID : { "call", "callContact", "takePhoto", "takeSelfie", "email", "emailContact", "sms", "smsContact" }) {
        // A short identifier that the catalogue lacks still gives a suggestion, with a null action
        // and the identifier as its name.
        auto entry = catalogue().actionDirectoryEntryForShortUID(shortUID);
        auto suggestion = KPReminderActionSuggestion::suggestionWithAction(entry ? entry->createAction() : nullptr, nullptr, 1, false);
        suggestion->setName(shortUID);
        suggestions.push_back(suggestion);
    }
    return suggestions;
}

KPReminderActionSuggestionList KPReminderActionSuggestionsProvider_Title::webSearch(const String& title) const
{
    String trimmed = NSStringExtended::trimSpacesAndTabs(title);
    String lowered = trimmed.lowercased();
    int32_t at = lowered.find("search");
    if (at < 0)
        return {};
    // The query keeps the case the person typed, where lowercasing kept the text's length.
    const String& source = lowered.length() == trimmed.length() ? trimmed : lowered;
    // "Please Search Paris Hotels" has the word at 7, so the query starts at 7 + 6 = 13 and is
    // "Paris Hotels" after trimming.
    String query = NSStringExtended::trimSpacesAndTabs(source.substring(size_t(at) + String("search").length()));
    if (query.isEmpty())
        return {};
    return fixedSuggestion("searchDefault", Value(query));
}

KPReminderActionSuggestionList KPReminderActionSuggestionsProvider_Title::bookmark(const String& title) const
{
    auto links = KPTask_ExtractData::extractData(title, DataDetector::Link, false);
    // The first link found counts; with none the value stays empty and the cast below gives null.
    Value link = links && links->count() ? links->at(0) : Value();
    auto* url = link.as<URL>();
    // A mail address can be detected as a link too but is no page to bookmark. The scheme is
    // lowercased because schemes ignore case.
    if (!url || url->scheme().lowercased() == "mailto")
        return {};
    return fixedSuggestion("bookmarkURL", link);
}
