#pragma once

#include "runtime/Object.h"
#include <cstdint>

// The two numbers shown beside a list: its reminders and how many of them are overdue. Counts are
// equal when both numbers are.
class KPReminderCounts : public Orvex::Object {
    ORVEX_OBJECT(KPReminderCounts, Orvex::Object)
public:
    virtual uint32_t count() const = 0;
    virtual uint32_t overdueCount() const = 0;
};

class KPReminderCountsImpl final : public KPReminderCounts {
    ORVEX_OBJECT(KPReminderCountsImpl, KPReminderCounts)
public:
    KPReminderCountsImpl() = default;
    KPReminderCountsImpl(uint32_t count, uint32_t overdueCount)
        : m_count(count)
        , m_overdueCount(overdueCount)
    {
    }
    static Orvex::RefPtr<KPReminderCountsImpl> countsWithCount(uint32_t count, uint32_t overdueCount)
    {
        return Orvex::make<KPReminderCountsImpl>(count, overdueCount);
    }

    uint32_t count() const override { return m_count; }
    uint32_t overdueCount() const override { return m_overdueCount; }
    // Add one and answer the new number.
    uint32_t incCount() { return ++m_count; }
    uint32_t incOverdueCount() { return ++m_overdueCount; }

    bool isEqual(const Orvex::Object&) const override;
    size_t hash() const override { return m_count * 31 + m_overdueCount; }
    Orvex::String description() const override;

private:
    uint32_t m_count { 0 };
    uint32_t m_overdueCount { 0 };
};
