/*
 * Compares a list's two numbers and writes them as text.
 */
#include "reminders/KPReminderCounts.h"

#include "runtime/ClassBuilder.h"
#include "runtime/Format.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPReminderCounts)
ORVEX_DEFINE_CLASS(KPReminderCountsImpl)

bool KPReminderCountsImpl::isEqual(const Object& other) const
{
    if (this == &other)
        return true;
    // The cast below relies on this class check.
    if (!other.isMemberOf(staticClass()))
        return false;
    auto& counts = static_cast<const KPReminderCountsImpl&>(other);
    return m_count == counts.m_count && m_overdueCount == counts.m_overdueCount;
}

String KPReminderCountsImpl::description() const
{
    // The overdue number comes first: 7 reminders, 2 of them overdue, read "2:7".
    return format("%d:%d", { int64_t(m_overdueCount), int64_t(m_count) });
}
