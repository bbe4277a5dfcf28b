#include "engine/KPActionPerformerQueue.h"

#include "engine/KPActionPerformer.h"
#include "engine/KPRuntimeActionContext.h"
#include "engine/KPTasks.h"
#include "loop/RunLoop.h"
#include "loop/Thread.h"
#include "model/KPAction.h"
#include "net/NetworkMonitor.h"
#include "net/URL.h"
#include "notify/NotificationCenter.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Clock.h"
#include "runtime/Dictionary.h"
#include "runtime/Exception.h"
#include "runtime/Log.h"
#include "services/KPOrvexSupport.h"
#include "ui/ViewController.h"
#include "ui/Window.h"
#include <algorithm>
#include <condition_variable>
#include <utility>

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPActionPerformerQueue)

// The wait of one activation of the queue's thread; a new activation gets a new one, so a loop that
// is leaving never sees the next activation's state.
struct KPActionPerformerQueue::ThreadState {
    std::mutex lock;
    std::condition_variable condition;
    bool cancelled { false };
    // Something may have changed since the thread last looked (a new request, a run's end, the network).
    bool woken { false };
};

// What the thread waits for between activations. The thread stays for the queue's life: a thread that
// ends while memory it allocated is in use makes the allocator give up its segments, which costs more
// than a short command's own work, and a command deactivates the queue once it is done.
struct KPActionPerformerQueue::Worker {
    std::mutex lock;
    std::condition_variable condition;
    // The activation the thread is to serve next.
    std::shared_ptr<ThreadState> next;
    // The activation it serves now.
    std::shared_ptr<ThreadState> serving;
    bool ending { false };
};

namespace {

constexpr auto pollInterval = std::chrono::seconds(1);
constexpr auto longWait = std::chrono::seconds(5);

}

RefPtr<KPActionPerformerQueue> KPActionPerformerQueue::queueWithActionPerformer(KPActionPerformer* performer)
{
    auto queue = make<KPActionPerformerQueue>();
    queue->m_actionPerformer = performer;
    return queue;
}

KPActionPerformerQueue::~KPActionPerformerQueue()
{
    setActive(false);
    if (!m_worker)
        return;
    {
        std::lock_guard lock(m_worker->lock);
        m_worker->ending = true;
    }
    m_worker->condition.notify_all();
    m_thread.reset();
}

bool KPActionPerformerQueue::hasEqualEntry(const Entry& entry) const
{
    return std::any_of(m_actionsQueue.begin(), m_actionsQueue.end(), [&](const auto& queued) { return queued->isEqual(entry); });
}

bool KPActionPerformerQueue::queueAction(
    RefPtr<Object> action, RefPtr<Dictionary> arguments, RefPtr<Object> parent, RefPtr<Object> delegate)
{
    if (!action)
        return false;
    auto entry = Entry::entryWithAction(std::move(action), std::move(arguments), std::move(parent), std::move(delegate));
    bool background = entry->isBackground();
    {
        std::lock_guard lock(m_listLock);
        auto queued = std::find_if(m_actionsQueue.begin(), m_actionsQueue.end(), [&](const auto& e) { return e->isEqual(*entry); });
        if (queued != m_actionsQueue.end()) {
            bool changed = background && (*queued)->isBackground() && (*queued)->networkPreference() != entry->networkPreference();
            if (changed)
                (*queued)->workflow()->setNetworkPreference(entry->networkPreference());
            if (!changed)
                return false;
        } else {
            auto position = background ? m_actionsQueue.end()
                                       : std::find_if(m_actionsQueue.begin(), m_actionsQueue.end(), [](const auto& e) { return e->isBackground(); });
            m_actionsQueue.insert(position, std::move(entry));
            background = false;
        }
    }
    notifyUnlessHandedOut();
    // A refused background request that only changed the queued one's network preference still answers NO.
    return !background;
}

bool KPActionPerformerQueue::queueActionURL(RefPtr<URL> url)
{
    return url && queueActionEntry(Entry::entryWithUrl(std::move(url)));
}

bool KPActionPerformerQueue::queueActionContext(RefPtr<KPRuntimeActionContext> context)
{
    return context && queueActionEntry(Entry::entryWithContext(std::move(context)));
}

bool KPActionPerformerQueue::queueActionEntry(RefPtr<Entry> entry)
{
    {
        std::lock_guard lock(m_listLock);
        if (hasEqualEntry(*entry))
            return false;
        bool background = entry->isBackground();
        int64_t priority = entry->priority();
        auto position = std::find_if(m_actionsQueue.begin(), m_actionsQueue.end(),
            [&](const auto& e) { return e->isBackground() && (!background || e->priority() < priority); });
        m_actionsQueue.insert(position, std::move(entry));
    }
    notifyUnlessHandedOut();
    return true;
}

void KPActionPerformerQueue::removeQueuedAction(const String& uid)
{
    std::lock_guard lock(m_listLock);
    auto found = std::find_if(m_actionsQueue.begin(), m_actionsQueue.end(), [&](const auto& e) {
        auto* action = dynamic_cast<KPAction*>(e->action().get());
        return action && action->uid() == uid;
    });
    if (found != m_actionsQueue.end())
        m_actionsQueue.erase(found);
}

void KPActionPerformerQueue::removeAllQueuedActions()
{
    std::lock_guard lock(m_listLock);
    m_actionsQueue.clear();
}

std::vector<RefPtr<KPActionPerformerQueueEntry>> KPActionPerformerQueue::takeAllQueuedActions()
{
    std::lock_guard lock(m_listLock);
    return std::exchange(m_actionsQueue, {});
}

bool KPActionPerformerQueue::empty() const
{
    std::lock_guard lock(m_listLock);
    return m_actionsQueue.empty();
}

size_t KPActionPerformerQueue::count() const
{
    std::lock_guard lock(m_listLock);
    return m_actionsQueue.size();
}

RefPtr<KPActionPerformerQueueEntry> KPActionPerformerQueue::popQueuedAction()
{
    std::lock_guard lock(m_listLock);
    auto found = std::find_if(m_actionsQueue.begin(), m_actionsQueue.end(), [&](const auto& e) { return canPerformQueuedAction(*e); });
    if (found == m_actionsQueue.end())
        return nullptr;
    auto entry = std::move(*found);
    m_actionsQueue.erase(found);
    return entry;
}

bool KPActionPerformerQueue::canPerformQueuedAction(const Entry& entry) const
{
    if (performInProgress())
        return false;
    if (entry.isBackground()) {
        switch (entry.networkPreference()) {
        case 2:
            return networkStatus() != 0;
        case 1:
            return networkStatus() == 2;
        default:
            return true;
        }
    }
    return !isUIShown();
}

int64_t KPActionPerformerQueue::networkStatus() const
{
    return NetworkMonitor::current()->status();
}

bool KPActionPerformerQueue::isAlertShown() const
{
    auto support = KPOrvexSupport::orvexSupport();
    auto window = support ? support->keyWindow() : nullptr;
    return window && !dynamic_cast<Window*>(window.get());
}

bool KPActionPerformerQueue::isUIShown() const
{
    auto support = KPOrvexSupport::orvexSupport();
    auto topmost = support ? support->topmostPresentedViewController() : nullptr;
    // The root screen itself is not in the way; only what is presented over it.
    if (!topmost || topmost == support->rootViewController())
        return isAlertShown();
    auto* hints = dynamic_cast<const KPActionPerformerHints*>(topmost.get());
    if (hints && hints->allowActionPerformerPerformAction())
        return isAlertShown();
    return true;
}

bool KPActionPerformerQueue::hasLongWaitingForegroundActions() const
{
    std::lock_guard lock(m_listLock);
    auto found = std::find_if(m_actionsQueue.begin(), m_actionsQueue.end(), [](const auto& e) { return e->isMainWorkflow(); });
    return found != m_actionsQueue.end() && Orvex::Clock::monotonicNow() - (*found)->date() >= longWait;
}

void KPActionPerformerQueue::setActive(bool active)
{
    std::shared_ptr<ThreadState> leaving;
    std::shared_ptr<Worker> worker;
    // Removed outside the lock: removal waits for a delivery under way, which takes the lock to notify.
    NotificationObserver leavingObserver;
    {
        std::lock_guard lock(m_activationLock);
        if (active == m_active.load())
            return;
        m_active = active;
        if (active) {
            m_state = std::make_shared<ThreadState>();
            if (!m_worker) {
                m_worker = std::make_shared<Worker>();
                m_thread = std::make_unique<Thread>("orvex.actionPerformer.queue", [this, worker = m_worker] { serve(worker); });
            }
            {
                std::lock_guard workerLock(m_worker->lock);
                m_worker->next = m_state;
            }
            m_worker->condition.notify_all();
            // A background run waiting for the network starts as soon as it is there.
            m_networkObserver = NotificationCenter::defaultCenter().addObserver(
                NetworkMonitor::statusDidChangeNotification, [this](const Notification&) { notify(); });
            return;
        }
        leavingObserver = std::move(m_networkObserver);
        leaving = std::move(m_state);
        worker = m_worker;
    }
    {
        std::lock_guard stateLock(leaving->lock);
        leaving->cancelled = true;
    }
    leaving->condition.notify_all();
    if (!worker)
        return;
    std::unique_lock workerLock(worker->lock);
    if (worker->next == leaving)
        worker->next.reset();
    // The thread cannot wait for itself: it leaves the activation's loop at its next look.
    if (m_threadId.load() == std::this_thread::get_id())
        return;
    worker->condition.wait(workerLock, [&] { return worker->serving != leaving; });
}

void KPActionPerformerQueue::serve(const std::shared_ptr<Worker>& worker)
{
    m_threadId = std::this_thread::get_id();
    for (;;) {
        std::shared_ptr<ThreadState> state;
        {
            std::unique_lock lock(worker->lock);
            worker->condition.wait(lock, [&] { return worker->ending || worker->next; });
            if (!worker->next)
                return;
            state = std::exchange(worker->next, nullptr);
            worker->serving = state;
        }
        // A deactivation waits for the loop to be left, however it is left.
        struct Served {
            Worker& worker;
            ~Served()
            {
                {
                    std::lock_guard lock(worker.lock);
                    worker.serving.reset();
                }
                worker.condition.notify_all();
            }
        } served { *worker };
        execute(state);
    }
}

void KPActionPerformerQueue::setPerformInProgress(bool inProgress)
{
    if (m_performInProgress.exchange(inProgress) == inProgress)
        return;
    if (!inProgress)
        notify();
}

void KPActionPerformerQueue::notifyUnlessHandedOut()
{
    // While an entry is out, the thread could only go back to its wait: the flag's clearing wakes it,
    // and it finds the new entry then (the entry is in the list before the flag is read here).
    if (!performInProgress())
        notify();
}

void KPActionPerformerQueue::notify()
{
    std::shared_ptr<ThreadState> state;
    {
        std::lock_guard lock(m_activationLock);
        state = m_state;
    }
    if (!state)
        return;
    {
        std::lock_guard lock(state->lock);
        state->woken = true;
    }
    state->condition.notify_all();
}

void KPActionPerformerQueue::execute(const std::shared_ptr<ThreadState>& state)
{
    for (;;) {
        {
            std::unique_lock lock(state->lock);
            state->condition.wait(lock, [&] { return state->cancelled || (!performInProgress() && !empty()); });
            if (state->cancelled)
                return;
            state->woken = false;
        }
        auto entry = popQueuedAction();
        if (!entry) {
            // Requests wait, but none may start now: look again in a second, or sooner when woken.
            std::unique_lock lock(state->lock);
            state->condition.wait_for(lock, pollInterval, [&] { return state->cancelled || state->woken; });
            continue;
        }
        setPerformInProgress(true);
        try {
            handOut(*entry);
        } catch (const Exception& exception) {
            Log::write("Exception occurred: %@, %@", { exception.reason(), exception.name() });
            setPerformInProgress(false);
        } catch (const std::exception& exception) {
            Log::write("Exception occurred: %@, %@", { String(exception.what()), String() });
            setPerformInProgress(false);
        }
    }
}

void KPActionPerformerQueue::handOut(const Entry& entry)
{
    if (entry.url()) {
        RefPtr<KPActionPerformer> performer = m_actionPerformer;
        RunLoop::main().post([performer, url = entry.url()] { performer->performActionForURL(url); });
        return;
    }
    if (entry.context()) {
        m_actionPerformer->performActionInContext(entry.context(), nullptr, nullptr);
        return;
    }
    m_actionPerformer->performAction(entry.action(), entry.delegate(), entry.parent(), entry.arguments());
}
