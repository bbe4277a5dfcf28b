/*
 * Scores actions against a reminder's title and proposes those that match at all. The title is
 * split into a name and arguments; the name gives words and detected data, the reminder can add a
 * date and a place, and each candidate earns points for shared words and for the kinds of data it
 * accepts. The list leaves here unsorted, with the score as its priority. Helpers for a fixed
 * suggestion and for finding a contact's name in a text use the same word splitting and input
 * keys.
 */
#include "reminders/KPReminderActionSuggestionsProvider.h"

#include "calendar/ItemDateComponents.h"
#include "engine/KPActionPerformer.h"
#include "model/KPAction.h"
#include "model/KPActionDataSource.h"
#include "model/KPActionDirectory.h"
#include "model/KPActionDirectoryEntry_Action.h"
#include "model/KPActionEntry.h"
#include "net/URL.h"
#include "reminders/KPReminder.h"
#include "reminders/KPReminderActionSuggestion.h"
#include "reminders/KPReminderImpl.h"
#include "runtime/Array.h"
#include "runtime/ClassBuilder.h"
#include "tasks/textweb/KPTask_ExtractData.h"
#include "text/DataDetector.h"
#include "types/TypeIdentifiers.h"
#include "utilities/KPLocation.h"
#include "utilities/NSStringExtended.h"
#include "utilities/NSURLExtended.h"
#include <unicode/uchar.h>

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPReminderActionSuggestionsProvider)

namespace {

bool isWordSeparator(char16_t unit)
{
    return u_isspace(unit) || u_ispunct(unit);
}

String lowerTrimmed(const String& text)
{
    return NSStringExtended::trimSpacesAndTabs(text).lowercased();
}

void setInput(Dictionary& arguments, const Value& input)
{
    arguments.set("$in", input);
    arguments.set("action_in", input);
}

} // namespace

KPReminderActionSuggestionsProvider::KPReminderActionSuggestionsProvider(RefPtr<KPActionDirectory> catalogue)
    : m_catalogue(std::move(catalogue))
{
}

KPActionDirectory& KPReminderActionSuggestionsProvider::catalogue() const
{
    // Without a catalogue of its own, the provider looks up the process's one on each call.
    return m_catalogue ? *m_catalogue : *KPActionDirectory::actionDirectory();
}

RefPtr<KPAction> KPReminderActionSuggestionsProvider::catalogueAction(const String& shortUID) const
{
    auto entry = catalogue().actionDirectoryEntryForShortUID(shortUID);
    return entry ? entry->action() : nullptr;
}

KPReminderActionSuggestionList KPReminderActionSuggestionsProvider::fixedSuggestion(const String& shortUID, const Value& input) const
{
    auto arguments = Dictionary::create();
    setInput(*arguments, input);
    // A fixed 50 ranks above a scored action that matches ten words, one kind of data and plain
    // text and is preferred for reminders: 10 + 20 + 1 + 10 = 41. The action is null if the
    // catalogue has no entry for the uid.
    return { KPReminderActionSuggestion::suggestionWithAction(catalogueAction(shortUID), arguments, 50, false) };
}

RefPtr<Dictionary> KPReminderActionSuggestionsProvider::parseTitle(const String& title)
{
    auto parsed = Dictionary::create();
    // The first question mark divides the title: "Timer?minutes=5" gives the name "Timer" and the
    // query "minutes=5". A query that yields no pairs becomes the input as a whole.
    int32_t mark = title.find(u'?');
    if (mark < 0) {
        parsed->set(actionNameKey, Value(title));
        return parsed;
    }
    String query = title.substring(size_t(mark) + 1);
    RefPtr<Dictionary> pairs = NSURLExtended::queryDictionary(query);
    if (pairs && pairs->count()) {
        // The title may come from anyone who shares the list: its query sets run variables as a link's does.
        parsed = KPActionPerformer::argumentsFromOutside(pairs.get());
    } else {
        setInput(*parsed, Value(query));
    }
    // Set last, so that a pair in the query with the same key cannot replace the name.
    parsed->set(actionNameKey, Value(title.substring(0, size_t(mark))));
    return parsed;
}

std::vector<String> KPReminderActionSuggestionsProvider::tokenWordsForString(const String& text)
{
    std::vector<String> words;
    if (text.isEmpty())
        return words;
    std::u16string_view units = text.view();
    size_t start = 0;
    // The index runs one past the end to close the last word. Neighbouring separators leave empty
    // words between them: "call, bob" gives "call", "" and "bob".
    for (size_t index = 0; index <= units.size(); ++index) {
        if (index == units.size() || isWordSeparator(units[index])) {
            words.emplace_back(units.substr(start, index - start));
            start = index + 1;
        }
    }
    return words;
}

std::unordered_set<String> KPReminderActionSuggestionsProvider::tokenWordsForAction(const KPAction& action)
{
    std::unordered_set<String> words;
    for (auto& word : tokenWordsForString(lowerTrimmed(action.name())))
        words.insert(word);
    for (auto& word : tokenWordsForString(lowerTrimmed(action.description())))
        words.insert(word);
    // Tags go in whole. One that contains a space matches no title word, since titles are split at
    // spaces.
    if (auto tags = action.tagArray()) {
        for (const auto& tag : *tags)
            words.insert(tag.description().lowercased());
    }
    return words;
}

const std::vector<String>& KPReminderActionSuggestionsProvider::contactActionWords()
{
    static const std::vector<String> words { "call", "email", "sms", "chat", "skype", "message" };
    return words;
}

String KPReminderActionSuggestionsProvider::contactNameForString(const String& text, const String& actionWord, uint32_t maxInputWords)
{
    if (text.isEmpty())
        return {};
    String lowered = lowerTrimmed(text);
    auto words = tokenWordsForString(lowered);
    // The action word has to stand as a word of its own: "recall bob" gives no name for "call".
    if (std::find(words.begin(), words.end(), actionWord) == words.end())
        return {};
    int32_t at = lowered.find(actionWord);
    String rest = NSStringExtended::trimSpacesAndTabs(lowered.substring(size_t(at) + actionWord.length()));
    std::vector<String> name;
    for (auto& word : tokenWordsForString(rest)) {
        if (word.isEmpty())
            continue;
        // A limit of 0 means no limit. With "call" and a limit of 2, "Call Bob, Smith now" gives
        // "bob smith": lowercased, the empty word skipped and the rest cut off.
        if (maxInputWords && name.size() >= maxInputWords)
            break;
        name.push_back(word);
    }
    if (name.empty())
        return {};
    String joined = name.front();
    for (size_t index = 1; index < name.size(); ++index)
        joined = joined + " " + name[index];
    return joined;
}

String KPReminderActionSuggestionsProvider::contactNameForString(const String& text)
{
    // The order of the word list decides, not the order in the text: "Email Bob, then call Ann"
    // gives "ann", because "call" is tried before "email".
    for (const auto& word : contactActionWords()) {
        String name = contactNameForString(text, word, 0);
        if (!name.isEmpty())
            return name;
    }
    return {};
}

KPReminderActionSuggestionList KPReminderActionSuggestionsProvider::actionSuggestionsForReminder(
    KPReminder* reminder, const String& title, KPCalendar*)
{
    KPReminderActionSuggestionList suggestions;
    if (title.isEmpty())
        return suggestions;
    RefPtr<Dictionary> base = parseTitle(title);
    String name = base->get(actionNameKey).description();
    // The name served only for matching; left in, it would be passed to every suggested action as
    // an argument.
    base->remove(actionNameKey);
    std::unordered_set<String> titleWords;
    for (auto& word : tokenWordsForString(lowerTrimmed(name)))
        titleWords.insert(word);

    // Only the name is searched, so data after the question mark is not detected, and just the
    // first find of each type counts.
    auto first = [&](uint64_t type) {
        auto found = KPTask_ExtractData::extractData(name, type, false);
        return found && found->count() ? found->at(0) : Value();
    };
    Value phone = first(DataDetector::PhoneNumber);
    Value address = first(DataDetector::Address);
    Value date = first(DataDetector::Date);
    Value link = first(DataDetector::Link);
    Value email;
    // An email address is recognised as a mailto link. The link itself is kept too, so an action
    // that accepts both kinds earns points for both.
    if (auto* url = link.as<URL>(); url && url->scheme().lowercased() == "mailto")
        email = Value(url->resourceSpecifier());
    // A date in the title takes precedence; the due date only fills in when there is none.
    if (!date && reminder) {
        if (auto due = reminder->dueDateComponents()) {
            if (auto moment = due->date())
                date = Value(*moment);
        }
    }
    Value place;
    if (reminder && reminder->hasLocationAlarms()) {
        if (auto location = KPReminderImpl::getLocationForReminder(*reminder))
            place = Value(location);
    }
    String contact = contactNameForString(name);
    // Empty texts become null values here, so that the scoring loop skips them. The order of the
    // rows matters too, as it decides which datum becomes the input.
    const std::pair<const char*, Value> data[] = {
        { "com.61lanterns.orvex.phone-number", phone.description().isEmpty() ? Value() : phone },
        { "com.61lanterns.orvex.email-address", email.description().isEmpty() ? Value() : email },
        { "com.61lanterns.orvex.address", address },
        { "com.61lanterns.orvex.date", date },
        { "com.61lanterns.orvex.location", place },
        { kUTTypeURL, link },
        { "com.61lanterns.orvex.contact-name", contact.isEmpty() ? Value() : Value(contact) },
    };

    std::vector<RefPtr<KPAction>> candidates;
    KPActionDirectory::collectActions(catalogue().getDirectoryEntries(0).get(), candidates);
    if (auto entries = KPActionDataSource::dataSource()->allActionEntries(true)) {
        for (const auto& element : *entries) {
            auto* entry = element.as<KPActionEntry>();
            RefPtr<KPAction> action = entry ? dynamic_cast<KPAction*>(entry->action().get()) : nullptr;
            // The user's own actions compete only if marked for reminders; the catalogue's actions
            // above are all candidates.
            if (action && action->includeInReminders())
                candidates.push_back(action);
        }
    }

    for (const auto& action : candidates) {
        uint32_t score = 0;
        for (const auto& word : tokenWordsForAction(*action)) {
            // Words bring at most 10 points, so even one accepted kind of data, at 20, outweighs a
            // long description that shares many words with the title.
            if (score < 10 && titleWords.contains(word))
                ++score;
        }
        Value input;
        for (const auto& [type, datum] : data) {
            if (!datum || action->supportedUTI({ String(type) }).isEmpty())
                continue;
            score += 20;
            // Each accepted kind adds points, but the last one in the table becomes the input:
            // with a phone number and a contact name both accepted, the score is 40 plus words and
            // the name is passed.
            input = datum;
        }
        // Accepting plain text only lifts an action that already matched; on its own it would
        // bring in every action that takes text.
        if (score && !action->supportedUTI({ String(kUTTypePlainText) }).isEmpty())
            score += 1;
        if (!score)
            continue;
        auto arguments = Dictionary::create();
        // Each suggestion gets its own dictionary. The title's arguments go in first, so detected
        // data replaces an input given in the query.
        arguments->addEntries(*base);
        if (input)
            setInput(*arguments, input);
        // Two shared words, one kind of data and plain text make 2 + 20 + 1 = 23, or 33 for an
        // action preferred for reminders. The preference is added only here, so it cannot bring in
        // an action that matched nothing.
        suggestions.push_back(KPReminderActionSuggestion::suggestionWithAction(
            action, arguments, action->priorityForReminders() ? score + 10 : score, action->includeInReminders()));
    }
    return suggestions;
}
