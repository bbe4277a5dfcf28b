#include "engine/KPActionPerformerRunThread.h"

#include "core/RefCounted.h"
#include "loop/CancelFlag.h"
#include "loop/RunLoop.h"
#include "loop/Thread.h"
#include "runtime/Log.h"
#include "runtime/String.h"
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

using namespace Orvex;

namespace {

constexpr const char* threadName = "orvex.ActionPerformer";

}

// Shared by the object and the thread's body, which outlives the object when a run drops the last
// reference to the performer that owns it.
struct KPActionPerformerRunThread::State final : RefCounted<State> {
    struct Run {
        std::function<void()> body;
        RefPtr<CancelFlag> cancel;
    };
    std::mutex lock;
    std::condition_variable condition;
    std::deque<Run> waiting;
    RefPtr<CancelFlag> lastCancel;
    bool running { false };
    bool ending { false };
    std::thread::id thread;

    void serve()
    {
        {
            std::lock_guard guard(lock);
            thread = std::this_thread::get_id();
        }
        for (;;) {
            Run run;
            {
                std::unique_lock guard(lock);
                condition.wait(guard, [&] { return ending || !waiting.empty(); });
                if (waiting.empty())
                    return;
                run = std::move(waiting.front());
                waiting.pop_front();
                running = true;
            }
            if (Thread::currentName() != threadName)
                Thread::setCurrentName(threadName);
            Thread::setCurrentCancelFlag(run.cancel);
            // A run that throws must not end the thread, or no later run would start.
            try {
                run.body();
            } catch (const std::exception& exception) {
                Log::exception(exception);
            } catch (...) {
                Log::write("Exception occurred: unknown exception, (null)");
            }
            // What the run held goes now, not when the next run comes (it may hold the performer).
            run = {};
            Thread::setCurrentCancelFlag(nullptr);
            RunLoop::resetCurrent();
            bool idle;
            {
                std::lock_guard guard(lock);
                running = false;
                idle = waiting.empty();
            }
            condition.notify_all();
            if (idle)
                RunLoop::main().wake();
        }
    }
};

KPActionPerformerRunThread::KPActionPerformerRunThread()
    : m_state(make<State>())
    , m_thread(std::make_unique<Thread>(threadName, [state = m_state] { state->serve(); }))
{
}

KPActionPerformerRunThread::~KPActionPerformerRunThread()
{
    {
        std::lock_guard guard(m_state->lock);
        m_state->ending = true;
        for (auto& run : m_state->waiting)
            run.cancel->cancel();
        if (m_state->lastCancel)
            m_state->lastCancel->cancel();
    }
    m_state->condition.notify_all();
    // Joins, or lets go when a run on this very thread dropped the last owner.
    m_thread.reset();
}

void KPActionPerformerRunThread::run(std::function<void()> body)
{
    auto cancel = make<CancelFlag>();
    {
        std::lock_guard guard(m_state->lock);
        m_state->lastCancel = cancel;
        m_state->waiting.push_back({ std::move(body), std::move(cancel) });
    }
    m_state->condition.notify_one();
}

bool KPActionPerformerRunThread::isBusy() const
{
    std::lock_guard guard(m_state->lock);
    return m_state->running || !m_state->waiting.empty();
}

void KPActionPerformerRunThread::finishRuns()
{
    std::unique_lock guard(m_state->lock);
    for (auto& run : m_state->waiting)
        run.cancel->cancel();
    if (m_state->lastCancel)
        m_state->lastCancel->cancel();
    if (m_state->thread == std::this_thread::get_id())
        return;
    m_state->condition.wait(guard, [&] { return !m_state->running && m_state->waiting.empty(); });
}

void KPActionPerformerRunThread::cancelLastRun()
{
    std::lock_guard guard(m_state->lock);
    if (m_state->lastCancel)
        m_state->lastCancel->cancel();
}
