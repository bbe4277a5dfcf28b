#pragma once

#include "loop/Timer.h"
#include "reminders/KPReminderActionSuggestionsProvider.h"
#include <atomic>
#include <memory>
#include <mutex>

namespace Orvex {
class Thread;
}

class KPReminderActionSuggestions;

class KPReminderActionSuggestionsDelegate {
public:
    virtual ~KPReminderActionSuggestionsDelegate() = default;
    // On a background thread, with the result of every discovery, also an empty one.
    virtual void reminderActionSuggestionsAvailable(KPReminderActionSuggestions&, const KPReminderActionSuggestionList&) = 0;
};

// Proposes actions for a reminder while its title is typed: once typing has paused for half a second
// the providers are asked off the main thread, and at most `maxActionSuggestionsCount` suggestions,
// best first, reach the delegate.
class KPReminderActionSuggestions final : public Orvex::Object {
    ORVEX_OBJECT(KPReminderActionSuggestions, Orvex::Object)
public:
    // The process's engine, made on first use.
    static Orvex::RefPtr<KPReminderActionSuggestions> actionSuggestions();

    // The default, contact, bookmark, web search and video call kinds, then the scoring provider, all
    // over the catalogue given (else the process's).
    explicit KPReminderActionSuggestions(Orvex::RefPtr<KPActionDirectory> catalogue = nullptr);
    ~KPReminderActionSuggestions() override;

    // Main thread. A reminder that has an action already gets no discovery.
    void reminderChanged(const Orvex::RefPtr<KPReminder>&, const Orvex::String& title, const Orvex::RefPtr<KPCalendar>&);
    void startDiscoverySuggestions(const Orvex::RefPtr<KPReminder>&, const Orvex::String& title, const Orvex::RefPtr<KPCalendar>&);
    void stopDiscoverySuggestions();
    bool isWaiting() const { return m_timer.isValid(); }

    // Computes and hands the result to the delegate, on the calling thread.
    void fetchActionSuggestions(const Orvex::RefPtr<KPReminder>&, const Orvex::String& title, const Orvex::RefPtr<KPCalendar>&);
    KPReminderActionSuggestionList actionSuggestionsForReminder(KPReminder*, const Orvex::String& title, KPCalendar*);
    // Higher priority first, then by the action's name (code units).
    static void sortActionSuggestions(KPReminderActionSuggestionList&);

    void registerProvider(Orvex::RefPtr<KPReminderActionSuggestionsProvider>);
    void removeProvider(const KPReminderActionSuggestionsProvider&);

    uint32_t maxActionSuggestionsCount() const { return m_maxActionSuggestionsCount; }
    void setMaxActionSuggestionsCount(uint32_t count) { m_maxActionSuggestionsCount = count; }
    // Not owned; a delegate that goes away sets none first (waiting for a delegate call under way).
    void setDelegate(KPReminderActionSuggestionsDelegate*);
    // Waits for the computations under way.
    void waitForComputations();

private:
    // Waits for the computations under way; none starts afterwards. The process's exit calls it on the
    // process's engine, and destroying an engine does.
    void finishWorkers();

    Orvex::Timer m_timer;
    mutable std::mutex m_providersLock;
    std::vector<Orvex::RefPtr<KPReminderActionSuggestionsProvider>> m_providers;
    std::atomic<uint32_t> m_maxActionSuggestionsCount { 10 };
    std::mutex m_delegateLock;
    KPReminderActionSuggestionsDelegate* m_delegate { nullptr };
    // Each computation on a thread of its own, joined once it has handed its suggestions over.
    struct Worker {
        std::unique_ptr<Orvex::Thread> thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    void joinDoneWorkers();

    std::mutex m_workersLock;
    std::vector<Worker> m_workers;
    bool m_finished { false };
};
