#pragma once

#include "loop/Timer.h"
#include "notify/NotificationObserver.h"
#include "reminders/KPCalendar.h"
#include "reminders/KPRemindersStoreQueue.h"
#include <atomic>
#include <map>
#include <optional>
#include <mutex>

class KPReminderCounts;
class KPRemindersDataSource;

// The counts shown beside the lists: for every list, template and smart list at once, from one listing
// of all open reminders. The counts are refreshed on demand, on every change of the store, on every new
// location fix and every 60 seconds while refreshing is started; "counterChanged" (object: the service)
// is posted, on the store's thread, whenever a refresh finds other counts than the last. The counts may
// be read from any thread.
class KPReminderCounterService final : public Orvex::Object {
    ORVEX_OBJECT(KPReminderCounterService, Orvex::Object)
public:
    explicit KPReminderCounterService(Orvex::RefPtr<KPRemindersDataSource>);
    ~KPReminderCounterService() override;
    static Orvex::RefPtr<KPReminderCounterService> serviceWithRemindersDataSource(Orvex::RefPtr<KPRemindersDataSource>);

    void releaseResources();
    // The counts of the list's last refresh; null before the first.
    Orvex::RefPtr<KPReminderCounts> countsForCalendar(const KPCalendar&) const;
    void startRefreshing();
    void stopRefreshing();
    bool isRefreshing() const { return m_refreshTimer.isValid(); }
    // Refreshes on the service's own background thread.
    void refresh();
    void refreshImpl();

    using Results = std::map<Orvex::String, Orvex::RefPtr<KPReminderCounts>>;
    // Each list's counts of the reminders, by list identifier, as the list counts them: the ordinary
    // lists and templates together, in one pass over the reminders.
    static Results countsOfLists(const KPCalendars&, const KPReminders&);

private:
    void takeResults(Results);

    Orvex::RefPtr<KPRemindersDataSource> m_remindersDataSource;
    mutable std::mutex m_resultsLock;
    std::optional<Results> m_results;
    Orvex::Timer m_refreshTimer;
    std::mutex m_lock;
    std::atomic<bool> m_refreshing { false };
    std::vector<Orvex::NotificationObserver> m_observers;
    KPRemindersStoreQueue m_refreshQueue;
};
