/*
 * Takes a title change through to a sorted list of suggestions for the delegate. Each change
 * cancels the waiting timer and sets a new one; when it fires, a thread asks the providers in
 * turn, drops duplicates, sorts, cuts the list and calls the delegate. Separate locks guard the
 * providers, the delegate and the list of threads. The threads use the engine directly, so it must
 * join them before its members are destroyed.
 */
#include "reminders/KPReminderActionSuggestions.h"

#include "loop/RunLoop.h"
#include "loop/Thread.h"
#include "model/KPAction.h"
#include "model/KPActionDirectory.h"
#include "reminders/KPCalendar.h"
#include "reminders/KPReminder.h"
#include "reminders/KPReminderActionSuggestion.h"
#include "reminders/KPReminderActionSuggestionsProvider_Contact.h"
#include "reminders/KPReminderActionSuggestionsProvider_Title.h"
#include "runtime/ClassBuilder.h"
#include "runtime/WeakPtr.h"
#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <unordered_set>

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPReminderActionSuggestions)

namespace {

// With these two the set compares what suggestions propose; by default it would go by the
// pointers, and no duplicates from different providers would be found.
struct SuggestionHash {
    size_t operator()(const RefPtr<KPReminderActionSuggestion>& suggestion) const { return suggestion->hash(); }
};
struct SuggestionEqual {
    bool operator()(const RefPtr<KPReminderActionSuggestion>& a, const RefPtr<KPReminderActionSuggestion>& b) const
    {
        return a->isEqualToSuggestion(*b);
    }
};

String sortName(const KPReminderActionSuggestion& suggestion)
{
    return suggestion.name();
}

} // namespace

RefPtr<KPReminderActionSuggestions> KPReminderActionSuggestions::actionSuggestions()
{
    // Over the process's catalogue, which the providers then hold: a computation never looks it up while
    // the process tears it down.
    static RefPtr<KPReminderActionSuggestions> shared = make<KPReminderActionSuggestions>(KPActionDirectory::actionDirectory());
    // Registered once the engine is made, so that the exit waits for the computations under way before
    // it destroys the engine and what was made before it, whoever still holds the engine then.
    static std::once_flag exitHook;
    std::call_once(exitHook, [] { std::atexit([] { shared->finishWorkers(); }); });
    return shared;
}

KPReminderActionSuggestions::KPReminderActionSuggestions(RefPtr<KPActionDirectory> catalogue)
{
    using Title = KPReminderActionSuggestionsProvider_Title;
    using Contact = KPReminderActionSuggestionsProvider_Contact;
    // The order of registration matters: an earlier provider wins a duplicate action, and later
    // ones are not asked once the limit is reached. The scoring provider, which goes through all
    // candidate actions, therefore comes last.
    registerProvider(make<Title>(Title::Kind::Default, catalogue));
    registerProvider(Contact::callContact(catalogue));
    registerProvider(Contact::emailContact(catalogue));
    registerProvider(Contact::smsContact(catalogue));
    registerProvider(make<Title>(Title::Kind::BookmarkURL, catalogue));
    registerProvider(make<Title>(Title::Kind::WebSearch, catalogue));
    registerProvider(Contact::skypeCallContact(catalogue));
    registerProvider(make<KPReminderActionSuggestionsProvider>(catalogue));
}

KPReminderActionSuggestions::~KPReminderActionSuggestions()
{
    // The timer goes first, as its handler uses this engine; the threads are then joined while the
    // members they read still exist.
    m_timer.invalidate();
    finishWorkers();
}

void KPReminderActionSuggestions::waitForComputations()
{
    // The threads are taken out under the lock but joined after it is released, so nobody waits
    // for the lock as long as a computation lasts.
    std::vector<Worker> workers;
    {
        std::lock_guard lock(m_workersLock);
        workers.swap(m_workers);
    }
    // Destroying a worker joins it.
    workers.clear();
}

void KPReminderActionSuggestions::finishWorkers()
{
    {
        // The timer handler checks this flag under the same lock before it adds a thread. A thread
        // is thus either already in the list, and joined below, or never started.
        std::lock_guard lock(m_workersLock);
        m_finished = true;
    }
    waitForComputations();
}

void KPReminderActionSuggestions::joinDoneWorkers()
{
    std::vector<Worker> done;
    {
        std::lock_guard lock(m_workersLock);
        // Running threads move to the front and finished ones to the tail, which is then cut off:
        // finished, running, finished leaves one entry and moves two out.
        auto finished = std::stable_partition(m_workers.begin(), m_workers.end(), [](const Worker& worker) { return !*worker.done; });
        std::move(finished, m_workers.end(), std::back_inserter(done));
        m_workers.erase(finished, m_workers.end());
    }
    // Joined outside the lock: a thread that has handed its suggestions over only has to return.
    done.clear();
}

void KPReminderActionSuggestions::reminderChanged(const RefPtr<KPReminder>& reminder, const String& title, const RefPtr<KPCalendar>& list)
{
    // Stopping comes before the check, so that giving the reminder an action also cancels the
    // discovery its last title had scheduled.
    stopDiscoverySuggestions();
    if (reminder && reminder->action())
        return;
    startDiscoverySuggestions(reminder, title, list);
}

void KPReminderActionSuggestions::startDiscoverySuggestions(const RefPtr<KPReminder>& reminder, const String& title, const RefPtr<KPCalendar>& list)
{
    m_timer = RunLoop::current().scheduleTimer(std::chrono::milliseconds(500), false, [this, reminder, title, list] {
        joinDoneWorkers();
        // Shared between the thread and its list entry, because the entry moves between vectors
        // while the thread may still be running.
        auto done = std::make_shared<std::atomic<bool>>(false);
        std::lock_guard lock(m_workersLock);
        if (m_finished)
            return;
        // The thread itself may use the engine directly, since the destructor joins it. The block
        // it posts to the main queue can run after that, hence the weak pointer.
        WeakPtr<KPReminderActionSuggestions> weakThis(this);
        m_workers.push_back({ std::make_unique<Thread>("Reminder suggestions", [this, reminder, title, list, done, weakThis] {
            fetchActionSuggestions(reminder, title, list);
            *done = true;
            // Joined on the main queue, so that no finished computation waits for the next one.
            RunLoop::main().post([weakThis] {
                if (RefPtr<KPReminderActionSuggestions> self = weakThis.strongRef())
                    self->joinDoneWorkers();
            });
        }), done });
    });
}

void KPReminderActionSuggestions::stopDiscoverySuggestions()
{
    // Only a discovery still waiting is dropped. A computation already on its thread runs to its
    // end, so the delegate can still receive suggestions for an earlier title.
    m_timer.invalidate();
}

void KPReminderActionSuggestions::fetchActionSuggestions(const RefPtr<KPReminder>& reminder, const String& title, const RefPtr<KPCalendar>& list)
{
    auto suggestions = actionSuggestionsForReminder(reminder.get(), title, list.get());
    // The lock is held during the call, which is what makes setDelegate wait for it. A delegate
    // must not call setDelegate from inside the callback, as the mutex is not recursive.
    std::lock_guard lock(m_delegateLock);
    if (m_delegate)
        m_delegate->reminderActionSuggestionsAvailable(*this, suggestions);
}

KPReminderActionSuggestionList KPReminderActionSuggestions::actionSuggestionsForReminder(KPReminder* reminder, const String& title, KPCalendar* list)
{
    std::vector<RefPtr<KPReminderActionSuggestionsProvider>> providers;
    {
        // Working on a copy lets providers be registered or removed meanwhile; one removed now may
        // still be asked by this computation.
        std::lock_guard lock(m_providersLock);
        providers = m_providers;
    }
    uint32_t limit = m_maxActionSuggestionsCount;
    std::unordered_set<RefPtr<KPReminderActionSuggestion>, SuggestionHash, SuggestionEqual> found;
    KPReminderActionSuggestionList suggestions;
    for (const auto& provider : providers) {
        for (auto& suggestion : provider->actionSuggestionsForReminder(reminder, title, list)) {
            // An action an earlier provider proposed keeps that provider's suggestion.
            if (found.insert(suggestion).second)
                suggestions.push_back(suggestion);
        }
        // The limit is checked after a whole provider, so the list can overshoot: with a limit of
        // 10, 8 suggestions followed by 6 new ones make 14, and the best 10 remain after sorting.
        if (suggestions.size() >= limit)
            break;
    }
    sortActionSuggestions(suggestions);
    // This changes the suggestions' hashes, so it has to wait until the set is no longer searched.
    // From here on, the same action with different arguments counts as a different suggestion.
    for (auto& suggestion : suggestions)
        suggestion->setIncludeArgumentsToEquals(true);
    if (suggestions.size() > limit)
        suggestions.resize(limit);
    return suggestions;
}

void KPReminderActionSuggestions::sortActionSuggestions(KPReminderActionSuggestionList& suggestions)
{
    // The sort is stable, so suggestions equal in priority and name keep the order of their
    // providers.
    std::stable_sort(suggestions.begin(), suggestions.end(), [](const auto& a, const auto& b) {
        if (a->priority() != b->priority())
            return a->priority() > b->priority();
        return sortName(*a).view() < sortName(*b).view();
    });
}

void KPReminderActionSuggestions::registerProvider(RefPtr<KPReminderActionSuggestionsProvider> provider)
{
    std::lock_guard lock(m_providersLock);
    m_providers.push_back(std::move(provider));
}

void KPReminderActionSuggestions::removeProvider(const KPReminderActionSuggestionsProvider& provider)
{
    std::lock_guard lock(m_providersLock);
    std::erase_if(m_providers, [&](const auto& registered) { return registered.get() == &provider; });
}

void KPReminderActionSuggestions::setDelegate(KPReminderActionSuggestionsDelegate* delegate)
{
    std::lock_guard lock(m_delegateLock);
    m_delegate = delegate;
}
