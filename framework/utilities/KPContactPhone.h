#pragma once

#include "model/KPSerializable.h"
#include "runtime/Object.h"
#include <mutex>

// One phone number of a contact with its label. Each property is read and written under the
// entry's lock, so entries may be shared between threads. Stored as "$class$", "label" and "phone".
class KPContactPhone final : public Orvex::Object, public KPSerializable {
    ORVEX_OBJECT(KPContactPhone, Orvex::Object)
public:
    KPContactPhone() = default;
    // The label loses the platform's "_$!<" ">!$_" wrapping; the phone number is kept as given.
    KPContactPhone(const Orvex::String& label, const Orvex::String& phone);
    static Orvex::RefPtr<KPContactPhone> phoneWithLabel(const Orvex::String& label, const Orvex::String& phone);

    Orvex::String label() const;
    void setLabel(Orvex::String);
    Orvex::String phone() const;
    void setPhone(Orvex::String);

    // "<label>" and the number, or the number alone without a label; kept until a part changes.
    Orvex::String description() const override;

    bool isEqualToPhone(const KPContactPhone*) const;
    bool isEqual(const Orvex::Object&) const override;
    size_t hash() const override;

    Orvex::RefPtr<Orvex::Dictionary> store(const Orvex::Value& context) const override;
    Orvex::RefPtr<Orvex::Object> clone() const override;

private:
    mutable std::mutex m_lock;
    Orvex::String m_label;
    Orvex::String m_phone;
    mutable Orvex::String m_description;
};
