#pragma once

#include "runtime/Date.h"
#include "runtime/Object.h"
#include "runtime/WeakPtr.h"
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace Orvex {
class Dictionary;
class Set;
class Thread;
class UserDefaults;
}

class KPAction;
class KPActionPerformer;
class KPActionPerformerSchedulerDelegate;

// The timing rule of a background workflow's priority.
struct KPTasksPriorityOptions {
    bool performEveryDay { false };
    bool performEveryLaunch { false };
    double timeInterval { 0 };
};

// Runs the background workflows (type 8) of the actions that have one, on a thread of its own
// ("orvex.actionPerformer.scheduler") that checks every 5 seconds, or when woken, which are due by their
// priority's rule, when forced, or when a family or system variable they are bound to changed. A due
// workflow is queued as a background run (perform type 4, no placeholder, no end feedback). The list of
// actions and when each last ran live in the suite "group.61lanterns.orvex.scheduler". Of the processes
// of one data root only the holder of the owner lock (KPSchedulerOwnerLock) makes passes; the others
// try to take it at each of theirs.
class KPActionPerformerScheduler final : public Orvex::Object {
    ORVEX_OBJECT(KPActionPerformerScheduler, Orvex::Object)
public:
    static constexpr const char* suiteName = "group.61lanterns.orvex.scheduler";

    explicit KPActionPerformerScheduler(KPActionPerformer&);
    ~KPActionPerformerScheduler() override;
    static Orvex::RefPtr<KPActionPerformerScheduler> schedulerWithActionPerformer(KPActionPerformer&);

    // 0 hourly, 1 every 10 minutes, 2 every minute (each also daily, and 1 and 2 once a launch); 3 has
    // no rule: it runs only when forced.
    static std::optional<KPTasksPriorityOptions> tasksPriorityOptions(int64_t priority);

    void setActive(bool);
    bool active() const;
    // Wakes the thread for a pass.
    void notify();

    void load();
    void store();
    // Forgets every last-run date and lists the store's actions again.
    void reLoad();

    bool shouldScheduleAction(const KPAction&) const;
    bool addAction(const KPAction&);
    void removeAction(const KPAction&);
    void updateAction(const KPAction&);
    std::vector<Orvex::String> actionIDs() const;

    void forcePerformActionInBackground(const KPAction&);
    void forcePerformActionInBackground(const KPAction&, Orvex::RefPtr<Orvex::Dictionary> arguments);
    void pushBackgroundActionArguments(const Orvex::String& uid, Orvex::RefPtr<Orvex::Dictionary> arguments);
    Orvex::RefPtr<Orvex::Dictionary> popBackgroundActionArguments(const Orvex::String& uid);
    // A run changed these variables: background workflows of the family bound to a changed family ("f")
    // or system ("s") variable are forced.
    void maybeResumeBackgroundActions(const Orvex::Set& names, const Orvex::String& family);

    // Delegates are held weakly; each must adopt KPActionPerformerSchedulerDelegate.
    void addDelegate(const Orvex::RefPtr<Orvex::Object>&);
    void removeDelegate(const Orvex::Object*);

    Orvex::String skipActionUID() const;
    void setSkipActionUID(const Orvex::String&);

    // An action of the store, else one a delegate supplies; null when none has the uid.
    Orvex::RefPtr<KPAction> actionForUID(const Orvex::String& uid);
    // What the delegates add to a run of the action, and whether none of them keeps it from running.
    Orvex::RefPtr<Orvex::Dictionary> argumentsForAction(KPAction&);
    bool delegatesAllowAction(KPAction&);

    // Whether the action's background workflow is due now; a due action is marked as run this minute.
    bool shouldPerformAction(const KPAction&);
    // One pass over the listed actions, queueing the due ones; the thread runs one after each wake.
    void performScheduledActions();

private:
    void execute();
    // Keeps, for each action, the later of its last run here and the one the suite records.
    void takeLastRunDatesFromStore();
    // Under the state lock: starts the thread when the scheduler is active and has actions.
    void startThreadIfNeeded();
    void forceUID(const Orvex::String& uid, int64_t priority);
    std::vector<KPActionPerformerSchedulerDelegate*> delegateSnapshot(std::vector<Orvex::RefPtr<Orvex::Object>>& keepAlive) const;

    KPActionPerformer& m_performer;
    // Taken before the timing lock when both are needed.
    mutable std::recursive_mutex m_actionIDsLock;
    std::vector<Orvex::String> m_actionIDs;
    // Read by the thread's wait, which must not take the list's lock.
    std::atomic<bool> m_hasActions { false };
    mutable std::recursive_mutex m_timingLock;
    std::unordered_map<Orvex::String, Orvex::Date> m_actionPerformDates;
    std::unordered_set<Orvex::String> m_forcePerformActions;
    // Set under the state lock, read under the timing lock.
    std::atomic<bool> m_justActivated { false };
    std::mutex m_argumentsLock;
    std::unordered_map<Orvex::String, std::vector<Orvex::RefPtr<Orvex::Dictionary>>> m_backgroundActionArguments;
    mutable std::mutex m_delegatesLock;
    std::vector<Orvex::WeakPtr<Orvex::Object>> m_delegates;
    mutable std::mutex m_stateLock;
    Orvex::String m_skipActionUID;
    bool m_active { false };
    std::unique_ptr<Orvex::Thread> m_thread;
    std::mutex m_conditionLock;
    std::condition_variable m_condition;
    bool m_woken { false };
};
