#pragma once

#include "runtime/Object.h"
#include <cstdint>

// An inclusive range of integers that a CASE holds for a piece written "start..end".
class KPCaseValueRange final : public Orvex::Object {
    ORVEX_OBJECT(KPCaseValueRange, Orvex::Object)
public:
    KPCaseValueRange() = default;
    static Orvex::RefPtr<KPCaseValueRange> rangeWithStartValue(int32_t startValue, int32_t endValue);

    int32_t startValue() const { return m_startValue; }
    int32_t endValue() const { return m_endValue; }
    bool includes(int32_t value) const { return m_startValue <= value && value <= m_endValue; }

    Orvex::String description() const override;

private:
    int32_t m_startValue { 0 };
    int32_t m_endValue { 0 };
};
