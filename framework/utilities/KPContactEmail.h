#pragma once

#include "model/KPSerializable.h"
#include "runtime/Object.h"
#include <mutex>

// One e-mail address of a contact with its label. Each property is read and written under the
// entry's lock, so entries may be shared between threads. Stored as "$class$", "label" and "email".
class KPContactEmail final : public Orvex::Object, public KPSerializable {
    ORVEX_OBJECT(KPContactEmail, Orvex::Object)
public:
    KPContactEmail() = default;
    // The label loses the platform's "_$!<" ">!$_" wrapping; the e-mail address is kept as given.
    KPContactEmail(const Orvex::String& label, const Orvex::String& email);
    static Orvex::RefPtr<KPContactEmail> emailWithLabel(const Orvex::String& label, const Orvex::String& email);

    Orvex::String label() const;
    void setLabel(Orvex::String);
    Orvex::String email() const;
    void setEmail(Orvex::String);

    // "<label>" and the address, or the address alone without a label; kept until a part changes.
    Orvex::String description() const override;

    bool isEqualToEmail(const KPContactEmail*) const;
    bool isEqual(const Orvex::Object&) const override;
    size_t hash() const override;

    Orvex::RefPtr<Orvex::Dictionary> store(const Orvex::Value& context) const override;
    Orvex::RefPtr<Orvex::Object> clone() const override;

private:
    mutable std::mutex m_lock;
    Orvex::String m_label;
    Orvex::String m_email;
    mutable Orvex::String m_description;
};
