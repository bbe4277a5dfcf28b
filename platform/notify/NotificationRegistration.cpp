/*
 * Decides whether a post concerns an observer and coordinates handler calls with removal.
 * `deliver` records the calling thread under the lock but runs the handler outside it;
 * `markRemoved` bars new calls and waits for those of other threads.
 */
#include "notify/NotificationRegistration.h"

#include <algorithm>

namespace Orvex {

bool NotificationRegistration::matches(const Value& posted) const
{
    if (object.isNil())
        return true;
    // Objects match by identity, even if they would compare equal.
    if (object.isObject() || posted.isObject())
        return object.object() == posted.object();
    return object.isEqual(posted);
}

void NotificationRegistration::deliver(const Notification& notification)
{
    auto self = std::this_thread::get_id();
    {
        std::lock_guard lock(m_mutex);
        if (m_isRemoved)
            return;
        // A handler that posts its own name again adds its thread a second time, one entry per
        // nested call.
        m_callers.push_back(self);
    }
    struct CallScope {
        NotificationRegistration& registration;
        std::thread::id caller;
        // A destructor does this so that a throwing handler also clears its entry; otherwise a
        // remover would wait forever.
        ~CallScope()
        {
            std::lock_guard lock(registration.m_mutex);
            auto& callers = registration.m_callers;
            // Erases a single entry, leaving those of outer calls on the same thread.
            callers.erase(std::find(callers.begin(), callers.end(), caller));
            registration.m_callsEnded.notify_all();
        }
    } scope { *this, self };
    handler(notification);
}

void NotificationRegistration::markRemoved()
{
    auto self = std::this_thread::get_id();
    std::unique_lock lock(m_mutex);
    // Set before waiting, so no new call can start while the present ones run out.
    m_isRemoved = true;
    // A handler that removes itself (or another observer it is being called beside) on this thread
    // cannot be waited for.
    m_callsEnded.wait(
        lock, [&] { return std::all_of(m_callers.begin(), m_callers.end(), [&](auto id) { return id == self; }); });
}

} // namespace Orvex
