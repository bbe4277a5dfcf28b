#pragma once

#include "core/RefPtr.h"

namespace Orvex {

class NotificationCenter;
class NotificationRegistration;

// The registration of one observer (NotificationCenter::addObserver). Dropping it or calling remove()
// unregisters the observer; after that, the handler is not called again and no call is still under
// way on another thread, so whatever the handler uses may go away. A handler must therefore not block
// on the thread that removes it (performOnMainAndWait while the main thread drops the observer).
class NotificationObserver {
public:
    NotificationObserver();
    NotificationObserver(NotificationObserver&&) noexcept;
    NotificationObserver& operator=(NotificationObserver&&) noexcept;
    NotificationObserver(const NotificationObserver&) = delete;
    NotificationObserver& operator=(const NotificationObserver&) = delete;
    ~NotificationObserver();

    void remove();
    bool isRegistered() const { return static_cast<bool>(m_registration); }

private:
    friend class NotificationCenter;
    NotificationObserver(RefPtr<NotificationCenter>, RefPtr<NotificationRegistration>);

    RefPtr<NotificationCenter> m_center;
    RefPtr<NotificationRegistration> m_registration;
};

} // namespace Orvex
