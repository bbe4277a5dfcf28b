#pragma once

#include "model/KPSerializable.h"
#include "runtime/Date.h"
#include "runtime/Object.h"

// How often and when an item of a choice list was last picked. Stored as "$class$", "timestamp" and
// "useCount"; a deep copy of a list of records shares them.
class KPChoiceTimestamp final : public Orvex::Object, public KPSerializable {
    ORVEX_OBJECT(KPChoiceTimestamp, Orvex::Object)
public:
    KPChoiceTimestamp() = default;

    Orvex::Value timestamp() const { return m_timestamp; }
    // A date; a KPDate is kept as its moment.
    void setTimestamp(Orvex::Value);
    int32_t useCount() const { return m_useCount; }
    void setUseCount(int32_t count) { m_useCount = count; }

    Orvex::RefPtr<Orvex::Dictionary> store(const Orvex::Value& context) const override;
    Orvex::RefPtr<Orvex::Object> clone() const override;

private:
    Orvex::Value m_timestamp;
    int32_t m_useCount { 0 };
};
