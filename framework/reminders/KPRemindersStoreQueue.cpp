#include "reminders/KPRemindersStoreQueue.h"

#include "loop/Thread.h"
#include "runtime/Exception.h"
#include "runtime/Log.h"
#include <condition_variable>
#include <deque>
#include <mutex>

struct KPRemindersStoreQueue::State {
    std::mutex mutex;
    std::condition_variable condition;
    std::deque<std::function<void()>> work;
    bool stopping { false };
    bool finished { false };
    std::thread::id thread;
};

namespace {

void runStoreQueue(std::shared_ptr<KPRemindersStoreQueue::State> state);

} // namespace

KPRemindersStoreQueue::KPRemindersStoreQueue()
    : m_state(std::make_shared<State>())
{
}

KPRemindersStoreQueue::~KPRemindersStoreQueue()
{
    {
        std::lock_guard lock(m_state->mutex);
        m_state->stopping = true;
    }
    m_state->condition.notify_all();
    if (!m_thread.joinable())
        return;
    if (m_thread.get_id() == std::this_thread::get_id())
        m_thread.detach();
    else
        m_thread.join();
}

bool KPRemindersStoreQueue::post(std::function<void()> work)
{
    std::lock_guard lock(m_state->mutex);
    if (m_state->finished)
        return false;
    m_state->work.push_back(std::move(work));
    if (!m_thread.joinable()) {
        m_thread = std::thread(runStoreQueue, m_state);
        m_state->thread = m_thread.get_id();
    }
    m_state->condition.notify_one();
    return true;
}

void KPRemindersStoreQueue::finish()
{
    {
        std::lock_guard lock(m_state->mutex);
        m_state->work.clear();
        m_state->stopping = true;
        m_state->finished = true;
    }
    m_state->condition.notify_all();
    if (!m_thread.joinable() || m_thread.get_id() == std::this_thread::get_id())
        return;
    m_thread.join();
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
        if (state->work.empty())
            return;
        auto work = std::move(state->work.front());
        state->work.pop_front();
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
    }
}

} // namespace
