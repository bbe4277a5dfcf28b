/*
 * Runs one body on a std::thread and tracks its name, cancellation and completion in a
 * reference-counted state. The new thread puts that state in a thread-local before the body
 * starts, which is how the static functions find it without a Thread object. A second thread-local
 * holds the flag of the current piece of work, and either flag being raised counts as cancelled.
 */
#include "loop/Thread.h"

#include "core/RefCounted.h"
#include "loop/CancelFlag.h"
#include "runtime/Log.h"
#include <atomic>
#include <pthread.h>

namespace Orvex {

// Shared by the object and its running body, which may outlive the object when the body itself
// drops it.
class ThreadState final : public RefCounted<ThreadState> {
public:
    explicit ThreadState(String name) : name(std::move(name)) { }
    const String name;
    std::atomic<bool> isCancelled { false };
    std::atomic<bool> isFinished { false };
};

namespace {

thread_local String currentFullName;
thread_local RefPtr<ThreadState> currentState;
thread_local RefPtr<CancelFlag> currentWorkFlag;

// The system keeps 15 bytes; cut at a character boundary so the name stays valid UTF-8.
std::string systemName(const String& name)
{
    constexpr size_t limit = 15;
    std::string utf8 = name.utf8();
    if (utf8.size() <= limit)
        return utf8;
    // With 14 ASCII letters and then "é", the 16 bytes would be cut inside "é": byte 15 is a
    // continuation byte, so the end moves back to 14 and the whole character goes.
    size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(utf8[end]) & 0xC0) == 0x80)
        --end;
    return utf8.substr(0, end);
}

} // namespace

Thread::Thread(String name, std::function<void()> body) : m_state(make<ThreadState>(std::move(name)))
{
    // The lambda holds its own reference to the state and never touches the Thread object, which
    // may be gone before the body ends.
    m_thread = std::thread([state = m_state, body = std::move(body)] {
        currentState = state;
        setCurrentName(state->name);
        try {
            body();
        } catch (const std::exception& e) {
            Log::exception(e);
        } catch (...) {
            Log::write("Exception occurred: unknown exception, (null)");
        }
        // Set after an exception too, since both handlers fall through to here.
        state->isFinished.store(true, std::memory_order_release);
    });
}

Thread::~Thread()
{
    cancel();
    if (m_thread.joinable() && m_thread.get_id() == std::this_thread::get_id()) {
        // The body dropped its own thread object: it cannot wait for itself.
        m_thread.detach();
        return;
    }
    join();
}

const String& Thread::name() const
{
    return m_state->name;
}
void Thread::cancel()
{
    m_state->isCancelled.store(true, std::memory_order_release);
}
bool Thread::isCancelled() const
{
    return m_state->isCancelled.load(std::memory_order_acquire);
}
bool Thread::isFinished() const
{
    return m_state->isFinished.load(std::memory_order_acquire);
}

void Thread::join()
{
    // Does nothing on the thread itself, where joining would be a deadlock, or after an earlier
    // join.
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id())
        m_thread.join();
}

String Thread::currentName()
{
    if (!currentFullName.isNull())
        return currentFullName;
    // Room for the system's 15 bytes and the terminating zero.
    char buffer[16] = {};
    if (pthread_getname_np(pthread_self(), buffer, sizeof(buffer)))
        return String::empty();
    return String(buffer);
}

void Thread::setCurrentName(const String& name)
{
    currentFullName = name;
    pthread_setname_np(pthread_self(), systemName(name).c_str());
}

bool Thread::isCurrentCancelled()
{
    return (currentState && currentState->isCancelled.load(std::memory_order_acquire))
        || (currentWorkFlag && currentWorkFlag->isCancelled());
}

Thread::Cancellation::Cancellation() = default;
Thread::Cancellation::Cancellation(Cancellation&&) noexcept = default;
Thread::Cancellation& Thread::Cancellation::operator=(Cancellation&&) noexcept = default;
Thread::Cancellation::~Cancellation() = default;

// Holds references to both flags, so it stays usable after the thread-locals change; a flag set
// later is not seen.
Thread::Cancellation Thread::currentCancellation()
{
    Cancellation cancellation;
    cancellation.m_thread = currentState;
    cancellation.m_work = currentWorkFlag;
    return cancellation;
}

bool Thread::Cancellation::isCancelled() const
{
    return (m_thread && m_thread->isCancelled.load(std::memory_order_acquire)) || (m_work && m_work->isCancelled());
}

void Thread::setCurrentCancelFlag(RefPtr<CancelFlag> flag)
{
    currentWorkFlag = std::move(flag);
}

} // namespace Orvex
