#pragma once

#include "model/KPSerializable.h"
#include "runtime/Dictionary.h"

// A stored record whose "$class$" names no class this build can make (a task or value from a newer or
// other build). It is kept as read and written back unchanged, so saving its owner does not lose it.
class KPOpaqueRecord final : public Orvex::Object, public KPSerializable {
    ORVEX_OBJECT(KPOpaqueRecord, Orvex::Object)
public:
    static Orvex::RefPtr<KPOpaqueRecord> create(const Orvex::Dictionary& record);

    Orvex::String recordClassName() const;
    const Orvex::Dictionary& record() const { return *m_record; }

    Orvex::RefPtr<Orvex::Dictionary> store(const Orvex::Value& context) const override;
    Orvex::RefPtr<Orvex::Object> clone() const override;
    Orvex::String description() const override;

    KPOpaqueRecord() = default;

private:
    Orvex::RefPtr<Orvex::Dictionary> m_record;
};
