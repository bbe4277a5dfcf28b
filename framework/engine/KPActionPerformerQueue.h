#pragma once

#include "engine/KPActionPerformerQueueEntry.h"
#include "notify/NotificationObserver.h"
#include "runtime/Object.h"
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace Orvex {
class Thread;
}

class KPActionPerformer;

// A presented screen that adopts this and answers YES lets queued foreground runs start while it shows.
class KPActionPerformerHints {
public:
    virtual ~KPActionPerformerHints() = default;
    virtual bool allowActionPerformerPerformAction() const = 0;
};

// The process's run queue. Its thread ("orvex.actionPerformer.queue") hands the waiting requests out one
// at a time: foreground runs before background runs, a foreground run only while no screen is in its
// way, a background run only when the network its workflow asks for is there. The hand-out flag stays set
// from the hand-out until the run ends, so runs never overlap. The thread is made at the first
// activation and waits between activations; once a deactivation returns, it hands nothing out until the
// next activation (a deactivation from the thread itself takes effect at its next look).
class KPActionPerformerQueue final : public Orvex::Object {
    ORVEX_OBJECT(KPActionPerformerQueue, Orvex::Object)
public:
    using Entry = KPActionPerformerQueueEntry;

    KPActionPerformerQueue() = default;
    ~KPActionPerformerQueue() override;
    static Orvex::RefPtr<KPActionPerformerQueue> queueWithActionPerformer(KPActionPerformer*);

    // NO when an equal request already waits (a background one may still take the new network
    // preference).
    bool queueAction(Orvex::RefPtr<Orvex::Object> action, Orvex::RefPtr<Orvex::Dictionary> arguments,
        Orvex::RefPtr<Orvex::Object> parent, Orvex::RefPtr<Orvex::Object> delegate);
    bool queueActionURL(Orvex::RefPtr<Orvex::URL>);
    bool queueActionContext(Orvex::RefPtr<KPRuntimeActionContext>);
    bool queueActionEntry(Orvex::RefPtr<Entry>);

    void removeQueuedAction(const Orvex::String& uid);
    void removeAllQueuedActions();
    // The waiting requests, oldest first, taken out of the queue.
    std::vector<Orvex::RefPtr<Entry>> takeAllQueuedActions();
    bool empty() const;
    size_t count() const;

    Orvex::RefPtr<Entry> popQueuedAction();
    bool canPerformQueuedAction(const Entry&) const;
    // 0 no connection, 1 cellular, 2 Wi-Fi (or a wire): the process's network monitor's answer.
    int64_t networkStatus() const;
    bool isAlertShown() const;
    bool isUIShown() const;
    // The first waiting run of a Main workflow has waited 5 s or more.
    bool hasLongWaitingForegroundActions() const;

    bool active() const { return m_active.load(); }
    void setActive(bool);
    bool performInProgress() const { return m_performInProgress.load(); }
    void setPerformInProgress(bool);
    void notify();

private:
    struct ThreadState;
    struct Worker;
    void serve(const std::shared_ptr<Worker>&);
    void execute(const std::shared_ptr<ThreadState>&);
    void notifyUnlessHandedOut();
    void handOut(const Entry&);
    bool hasEqualEntry(const Entry&) const;

    KPActionPerformer* m_actionPerformer { nullptr };
    mutable std::mutex m_listLock;
    std::vector<Orvex::RefPtr<Entry>> m_actionsQueue;
    std::atomic<bool> m_performInProgress { false };
    std::atomic<bool> m_active { false };
    std::mutex m_activationLock;
    std::shared_ptr<ThreadState> m_state;
    std::shared_ptr<Worker> m_worker;
    std::unique_ptr<Orvex::Thread> m_thread;
    std::atomic<std::thread::id> m_threadId {};
    Orvex::NotificationObserver m_networkObserver;
};
