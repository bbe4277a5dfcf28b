/*
 * Keeps one signed counter under a mutex: wait() adds one and blocks until the count is zero or
 * below, and resume() takes one off. An early resume leaves -1, which the next wait raises to 0
 * and returns.
 */
#include "loop/ConditionWait.h"

namespace Orvex {

ConditionWait::Result ConditionWait::wait(std::optional<Seconds> timeout)
{
    auto deadline = std::chrono::steady_clock::now();
    if (timeout)
        deadline += std::chrono::duration_cast<std::chrono::steady_clock::duration>(*timeout);
    std::unique_lock lock(m_mutex);
    if (m_isCancelled)
        return Result::Cancelled;
    ++m_count;
    auto done = [&] { return m_count <= 0 || m_isCancelled; };
    if (timeout)
        m_condition.wait_until(lock, deadline, done);
    else
        m_condition.wait(lock, done);
    // Checked before the cancel flag, so a wait already resumed reports Resumed even when cancel()
    // came too.
    if (m_count <= 0)
        return Result::Resumed;
    // Without this a later wait would need an extra resume.
    --m_count;
    return m_isCancelled ? Result::Cancelled : Result::TimedOut;
}

void ConditionWait::resume()
{
    std::lock_guard lock(m_mutex);
    --m_count;
    m_condition.notify_all();
}

void ConditionWait::cancel()
{
    std::lock_guard lock(m_mutex);
    m_isCancelled = true;
    m_condition.notify_all();
}

bool ConditionWait::isCancelled() const
{
    std::lock_guard lock(m_mutex);
    return m_isCancelled;
}

int32_t ConditionWait::count() const
{
    std::lock_guard lock(m_mutex);
    return m_count;
}

} // namespace Orvex
