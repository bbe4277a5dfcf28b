#pragma once

#include "model/KPSerializable.h"
#include "runtime/Object.h"
#include <mutex>

// One instant-messaging account of a contact: a user name on a service, with its label. Each property
// is read and written under the entry's lock, so entries may be shared between threads. Stored as
// "$class$", "label", "userName" and "serviceType".
class KPContactInstantMessage final : public Orvex::Object, public KPSerializable {
    ORVEX_OBJECT(KPContactInstantMessage, Orvex::Object)
public:
    KPContactInstantMessage() = default;
    // The label loses the platform's "_$!<" ">!$_" wrapping; the other parts are kept as given.
    KPContactInstantMessage(
        const Orvex::String& label, const Orvex::String& serviceType, const Orvex::String& userName);
    static Orvex::RefPtr<KPContactInstantMessage> messageWithLabel(
        const Orvex::String& label, const Orvex::String& serviceType, const Orvex::String& userName);

    Orvex::String label() const;
    void setLabel(Orvex::String);
    Orvex::String userName() const;
    void setUserName(Orvex::String);
    Orvex::String serviceType() const;
    void setServiceType(Orvex::String);

    // "<label: service>user"; a missing label or service is left out of the brackets, and the brackets
    // go when both are missing. Kept until a part changes.
    Orvex::String description() const override;

    bool isEqualToMessage(const KPContactInstantMessage*) const;
    bool isEqual(const Orvex::Object&) const override;
    size_t hash() const override;

    Orvex::RefPtr<Orvex::Dictionary> store(const Orvex::Value& context) const override;
    Orvex::RefPtr<Orvex::Object> clone() const override;

private:
    mutable std::mutex m_lock;
    Orvex::String m_label;
    Orvex::String m_userName;
    Orvex::String m_serviceType;
    mutable Orvex::String m_description;
};
