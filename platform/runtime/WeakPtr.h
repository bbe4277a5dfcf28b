#pragma once

#include "core/RefCounted.h"
#include "runtime/Object.h"
#include <atomic>
#include <mutex>

namespace Orvex {

// Shared between an object and its weak references; cleared when the object dies.
class WeakLink final : public RefCounted<WeakLink> {
public:
    explicit WeakLink(Object* target)
        : m_target(target)
    {
    }
    RefPtr<Object> strongRef()
    {
        std::lock_guard lock(m_mutex);
        if (m_target && m_target->tryRef())
            return RefPtr<Object>(m_target, RefPtr<Object>::Adopt);
        return nullptr;
    }
    void clear()
    {
        std::lock_guard lock(m_mutex);
        m_target = nullptr;
        m_cleared.store(true, std::memory_order_release);
    }
    // Whether the object has not died yet, without taking a reference; it may die right after.
    bool isAlive() const { return !m_cleared.load(std::memory_order_acquire); }

private:
    std::mutex m_mutex;
    Object* m_target;
    std::atomic<bool> m_cleared { false };
};

// A reference that does not keep its object alive (back references: action to store entry, holder to context).
template<typename T>
class WeakPtr {
public:
    WeakPtr() = default;
    WeakPtr(const T* object) { *this = object; }
    WeakPtr(const RefPtr<T>& object) { *this = object.get(); }
    WeakPtr& operator=(const T* object)
    {
        m_link = object ? RefPtr<WeakLink>(&object->weakLink()) : nullptr;
        return *this;
    }
    WeakPtr& operator=(const RefPtr<T>& object) { return *this = object.get(); }

    RefPtr<T> strongRef() const
    {
        if (!m_link)
            return nullptr;
        RefPtr<Object> object = m_link->strongRef();
        return RefPtr<T>(static_cast<T*>(object.get()));
    }
    bool isNull() const { return !strongRef(); }
    // Whether the object has not died yet, without taking a reference (which costs two locked
    // instructions and a lock); it may die right after, so this only serves to keep a cached answer.
    bool mayBeAlive() const { return m_link && m_link->isAlive(); }
    // The link shared with the object, for a holder that publishes it to readers without its lock.
    const WeakLink* link() const { return m_link.get(); }
    void clear() { m_link = nullptr; }

private:
    RefPtr<WeakLink> m_link;
};

} // namespace Orvex
