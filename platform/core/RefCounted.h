#pragma once

#include "core/RefPtr.h"
#include <atomic>
#include <cstdint>

namespace Orvex {

// Thread-safe intrusive count for small non-polymorphic types; T is deleted when the last reference goes.
template<typename T>
class RefCounted {
public:
    RefCounted(const RefCounted&) = delete;
    RefCounted& operator=(const RefCounted&) = delete;

    void ref() const { m_refCount.fetch_add(1, std::memory_order_relaxed); }
    void deref() const
    {
        if (m_refCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete static_cast<const T*>(this);
    }
    uint32_t refCount() const { return m_refCount.load(std::memory_order_relaxed); }

protected:
    RefCounted() = default;
    ~RefCounted() = default;

private:
    mutable std::atomic<uint32_t> m_refCount { 1 };
};

} // namespace Orvex
