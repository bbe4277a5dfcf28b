/*
 * Builds inclusive integer ranges and prints them back in their "start..end" form; bounds are
 * stored unchecked and unswapped, so a start above the end includes no value.
 */
#include "tasks/flow/KPCaseValueRange.h"

#include "runtime/ClassBuilder.h"
#include "runtime/Format.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPCaseValueRange)

RefPtr<KPCaseValueRange> KPCaseValueRange::rangeWithStartValue(int32_t startValue, int32_t endValue)
{
    auto range = make<KPCaseValueRange>();
    range->m_startValue = startValue;
    range->m_endValue = endValue;
    return range;
}

String KPCaseValueRange::description() const
{
    return format("%d..%d", { int64_t(m_startValue), int64_t(m_endValue) });
}
