/*
 * Keeps observers by name and delivers posts to them on the posting thread. Adding returns a
 * handle that later calls back into `remove`. The centre's mutex guards only the table; whether a
 * registration may still be called, and who is inside its handler, is tracked by the registration
 * itself.
 */
#include "notify/NotificationCenter.h"

#include "notify/NotificationRegistration.h"
#include <algorithm>

namespace Orvex {

NotificationCenter::NotificationCenter() = default;
NotificationCenter::~NotificationCenter() = default;

NotificationCenter& NotificationCenter::defaultCenter()
{
    // Never destroyed: observers held by other singletons unregister during exit.
    static NotificationCenter* center = make<NotificationCenter>().leakRef();
    return *center;
}

RefPtr<NotificationCenter> NotificationCenter::create()
{
    return make<NotificationCenter>();
}

NotificationObserver NotificationCenter::addObserver(const String& name, Handler handler, Value object)
{
    auto registration = make<NotificationRegistration>(name, std::move(handler), std::move(object));
    {
        std::lock_guard lock(m_mutex);
        m_observers[name].push_back(registration);
    }
    // The handle takes a reference to this centre, so a centre outlives the observers registered
    // with it.
    return NotificationObserver(this, std::move(registration));
}

void NotificationCenter::post(const String& name, Value object, RefPtr<Dictionary> userInfo)
{
    post(Notification(name, std::move(object), std::move(userInfo)));
}

void NotificationCenter::post(const Notification& notification)
{
    std::vector<RefPtr<NotificationRegistration>> observers;
    {
        std::lock_guard lock(m_mutex);
        auto it = m_observers.find(notification.name());
        if (it == m_observers.end())
            return;
        // Copying the list keeps the registrations alive and the iteration valid while handlers
        // change the table. Observers added meanwhile are not in the copy.
        observers = it->second;
    }
    // Handlers run without the lock, so they may post, add and remove observers.
    for (auto& observer : observers) {
        // The copy may still hold an observer removed since; `deliver` checks for that and skips
        // it.
        if (observer->matches(notification.object()))
            observer->deliver(notification);
    }
}

size_t NotificationCenter::observerCount(const String& name) const
{
    std::lock_guard lock(m_mutex);
    auto it = m_observers.find(name);
    // Counts registrations without looking at their object filters, so a given post may reach
    // fewer.
    return it == m_observers.end() ? 0 : it->second.size();
}

void NotificationCenter::remove(NotificationRegistration& registration)
{
    {
        std::lock_guard lock(m_mutex);
        auto it = m_observers.find(registration.name);
        if (it != m_observers.end()) {
            auto& list = it->second;
            list.erase(
                std::remove_if(list.begin(), list.end(), [&](auto& entry) { return entry.get() == &registration; }),
                list.end());
            // Names without observers are dropped, so the table does not grow with names once
            // used.
            if (list.empty())
                m_observers.erase(it);
        }
    }
    // Called after the centre's lock is released, because it waits for running handlers, and those
    // may need that lock to post or to add observers.
    registration.markRemoved();
}

} // namespace Orvex
