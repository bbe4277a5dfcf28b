#pragma once

// Private to the notification centre and its observer handles.

#include "core/RefCounted.h"
#include "notify/NotificationCenter.h"
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace Orvex {

class NotificationRegistration final : public RefCounted<NotificationRegistration> {
public:
    NotificationRegistration(String name, NotificationCenter::Handler handler, Value object)
        : name(std::move(name))
        , handler(std::move(handler))
        , object(std::move(object))
    {
    }

    bool matches(const Value& posted) const;
    // Calls the handler unless the registration was removed; tracks the call so that removal from
    // another thread can wait for it.
    void deliver(const Notification&);
    // Marks the registration removed and waits until no other thread is inside its handler.
    void markRemoved();

    const String name;
    const NotificationCenter::Handler handler;
    const Value object;

private:
    std::mutex m_mutex;
    std::condition_variable m_callsEnded;
    bool m_isRemoved { false };
    std::vector<std::thread::id> m_callers;
};

} // namespace Orvex
