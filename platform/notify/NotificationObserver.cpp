/*
 * A move-only handle that ties an observer's registration to a scope. Destruction, move assignment
 * and an explicit `remove()` all take the same path back to the centre.
 */
#include "notify/NotificationObserver.h"

#include "notify/NotificationRegistration.h"

namespace Orvex {

NotificationObserver::NotificationObserver() = default;

NotificationObserver::NotificationObserver(
    RefPtr<NotificationCenter> center, RefPtr<NotificationRegistration> registration)
    : m_center(std::move(center))
    , m_registration(std::move(registration))
{
}

NotificationObserver::NotificationObserver(NotificationObserver&&) noexcept = default;

NotificationObserver& NotificationObserver::operator=(NotificationObserver&& other) noexcept
{
    if (this != &other) {
        // The observer held so far is unregistered first; otherwise overwriting the pointers would
        // leave it in the centre without a handle.
        remove();
        m_center = std::move(other.m_center);
        m_registration = std::move(other.m_registration);
    }
    return *this;
}

NotificationObserver::~NotificationObserver()
{
    remove();
}

void NotificationObserver::remove()
{
    if (!m_registration)
        return;
    // Emptying the handle first makes a repeated call return early, and the locals keep both
    // objects alive until removal ends.
    auto registration = std::move(m_registration);
    auto center = std::move(m_center);
    center->remove(*registration);
}

} // namespace Orvex
