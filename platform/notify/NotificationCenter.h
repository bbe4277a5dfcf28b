#pragma once

#include "core/RefCounted.h"
#include "notify/Notification.h"
#include "notify/NotificationObserver.h"
#include <functional>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace Orvex {

// The process's notification centre. A post is delivered at once on the posting thread to the
// observers of its name, in the order they were added; observers may be added and removed from any
// thread, also from inside a delivery. An observer added during a delivery gets the next post; one
// removed during a delivery is not called any more.
class NotificationCenter final : public RefCounted<NotificationCenter> {
public:
    using Handler = std::function<void(const Notification&)>;

    static NotificationCenter& defaultCenter();
    // A centre of its own, for tests.
    static RefPtr<NotificationCenter> create();

    // With an object, only posts about that object are delivered: the same object for objects, an
    // equal value for texts and numbers.
    [[nodiscard]] NotificationObserver addObserver(const String& name, Handler, Value object = {});
    void post(const String& name, Value object = {}, RefPtr<Dictionary> userInfo = {});
    // Observers' exceptions reach the poster; the observers after the one that threw are not called.
    void post(const Notification&);
    // How many observers a post of the name would reach now (any object).
    size_t observerCount(const String& name) const;

    ~NotificationCenter();

private:
    template<typename T, typename... Args> friend RefPtr<T> make(Args&&...);
    friend class NotificationObserver;

    NotificationCenter();
    void remove(NotificationRegistration&);

    mutable std::mutex m_mutex;
    std::unordered_map<String, std::vector<RefPtr<NotificationRegistration>>> m_observers;
};

} // namespace Orvex
