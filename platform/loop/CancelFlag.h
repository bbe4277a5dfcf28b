#pragma once

#include "core/RefCounted.h"
#include <atomic>

namespace Orvex {

// The cancel flag of one piece of work on a thread that runs many (Thread::setCurrentCancelFlag):
// whoever handed the work out keeps it to cancel that piece alone.
class CancelFlag final : public RefCounted<CancelFlag> {
public:
    void cancel() { m_cancelled.store(true, std::memory_order_release); }
    bool isCancelled() const { return m_cancelled.load(std::memory_order_acquire); }

private:
    std::atomic<bool> m_cancelled { false };
};

} // namespace Orvex
