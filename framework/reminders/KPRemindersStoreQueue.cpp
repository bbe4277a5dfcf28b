#include "reminders/KPRemindersStoreQueue.h"

#include "core/NeverDestroyed.h"
#include "loop/Thread.h"
#include "runtime/Exception.h"
#include "runtime/Log.h"
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <vector>

struct KPRemindersStoreQueue::State {
    std::mutex mutex;
    std::condition_variable condition;
    std::deque<std::function<void()>> work;
    bool stopping { false };
    bool finished { false };
    // Whether a piece of work runs now; the process's exit waits for it to end.
    bool running { false };
    // The thread, detached, tells its end here: one that ends while the process exits is never joined.
    bool started { false };
    bool ended { false };
    std::thread::id thread;

    // Waits for the thread to leave its loop, unless this is that thread (it then finishes on its own).
    void waitForEnd(std::unique_lock<std::mutex>& lock)
    {
        if (started && thread != std::this_thread::get_id())
            condition.wait(lock, [&] { return ended; });
    }
};

namespace {

void runStoreQueue(std::shared_ptr<KPRemindersStoreQueue::State> state);

// Every queue of the process, so that its exit stops them all before the objects their work uses are
// destroyed: a listing still running on a queue's thread while the process exits would read a store and
// settings torn down under it.
struct QueueRegistry {
    std::mutex mutex;
    std::vector<std::weak_ptr<KPRemindersStoreQueue::State>> queues;
    bool exiting { false };
};

QueueRegistry& registry()
{
    static Orvex::NeverDestroyed<QueueRegistry> queues;
    return queues;
}

// How long the exit waits for a piece of work under way: a listing takes milliseconds, and a piece that
// waits for the main thread, which is exiting, must not hold the exit for ever.
constexpr auto workAtExitBound = std::chrono::seconds(5);

void stopQueuesAtExit()
{
    std::vector<std::shared_ptr<KPRemindersStoreQueue::State>> states;
    {
        std::lock_guard lock(registry().mutex);
        registry().exiting = true;
        for (auto& weak : registry().queues) {
            if (auto state = weak.lock())
                states.push_back(std::move(state));
        }
        registry().queues.clear();
    }
    for (auto& state : states) {
        // The work dropped may hold the last reference to the queue's owner, whose end stops the queue
        // under the same lock: it is let go once the lock is, after the piece under way.
        std::deque<std::function<void()>> dropped;
        std::unique_lock lock(state->mutex);
        if (state->thread == std::this_thread::get_id())
            continue;
        dropped.swap(state->work);
        state->stopping = true;
        state->finished = true;
        state->condition.notify_all();
        // A piece still under way would hold the owner's end too: what it left behind is kept, never run.
        if (!state->condition.wait_for(lock, workAtExitBound, [&] { return !state->running; }))
            state->work.swap(dropped);
    }
}

} // namespace

KPRemindersStoreQueue::KPRemindersStoreQueue()
    : m_state(std::make_shared<State>())
{
    std::lock_guard lock(registry().mutex);
    std::erase_if(registry().queues, [](const auto& weak) { return weak.expired(); });
    registry().queues.push_back(m_state);
}

KPRemindersStoreQueue::~KPRemindersStoreQueue()
{
    std::unique_lock lock(m_state->mutex);
    m_state->stopping = true;
    m_state->condition.notify_all();
    m_state->waitForEnd(lock);
}

bool KPRemindersStoreQueue::post(std::function<void()> work)
{
    {
        std::lock_guard lock(registry().mutex);
        if (registry().exiting)
            return false;
    }
    std::lock_guard lock(m_state->mutex);
    if (m_state->finished)
        return false;
    m_state->work.push_back(std::move(work));
    if (!m_state->started) {
        // Registered when the first thread starts rather than at load, so that the exit stops the queues
        // before it destroys the objects made until then.
        static std::once_flag registered;
        std::call_once(registered, [] { std::atexit(stopQueuesAtExit); });
        std::thread thread(runStoreQueue, m_state);
        m_state->thread = thread.get_id();
        m_state->started = true;
        thread.detach();
    }
    m_state->condition.notify_one();
    return true;
}

void KPRemindersStoreQueue::finish()
{
    // Let go after the lock, as the exit does: dropped work may hold the last reference to the owner.
    decltype(m_state->work) dropped;
    std::unique_lock lock(m_state->mutex);
    dropped.swap(m_state->work);
    m_state->stopping = true;
    m_state->finished = true;
    m_state->condition.notify_all();
    m_state->waitForEnd(lock);
}

bool KPRemindersStoreQueue::isCurrent() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->thread == std::this_thread::get_id();
}

namespace {

void runStoreQueue(std::shared_ptr<KPRemindersStoreQueue::State> state)
{
    Orvex::Thread::setCurrentName("orvex.reminders.store");
    std::unique_lock lock(state->mutex);
    while (true) {
        state->condition.wait(lock, [&] { return state->stopping || !state->work.empty(); });
        if (state->work.empty() || state->finished) {
            state->ended = true;
            state->condition.notify_all();
            return;
        }
        auto work = std::move(state->work.front());
        state->work.pop_front();
        state->running = true;
        lock.unlock();
        try {
            work();
        } catch (const Orvex::Exception& exception) {
            Orvex::Log::exception(exception);
        } catch (const std::exception& exception) {
            Orvex::Log::exception(exception);
        }
        work = nullptr;
        lock.lock();
        state->running = false;
        state->condition.notify_all();
    }
}

} // namespace
