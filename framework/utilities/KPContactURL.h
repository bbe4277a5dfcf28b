#pragma once

#include "model/KPSerializable.h"
#include "runtime/Object.h"
#include <mutex>

// One web link of a contact, as a text, with its label. Each property is read and written under the
// entry's lock, so entries may be shared between threads. Stored as "$class$", "label" and "url".
class KPContactURL final : public Orvex::Object, public KPSerializable {
    ORVEX_OBJECT(KPContactURL, Orvex::Object)
public:
    KPContactURL() = default;
    // The label loses the platform's "_$!<" ">!$_" wrapping; the link is kept as given.
    KPContactURL(const Orvex::String& label, const Orvex::String& url);
    static Orvex::RefPtr<KPContactURL> urlWithLabel(const Orvex::String& label, const Orvex::String& url);

    Orvex::String label() const;
    void setLabel(Orvex::String);
    Orvex::String url() const;
    void setUrl(Orvex::String);

    // "<label>" and the link, or the link alone without a label; kept until a part changes.
    Orvex::String description() const override;

    bool isEqualToUrl(const KPContactURL*) const;
    bool isEqual(const Orvex::Object&) const override;
    size_t hash() const override;

    Orvex::RefPtr<Orvex::Dictionary> store(const Orvex::Value& context) const override;
    Orvex::RefPtr<Orvex::Object> clone() const override;

private:
    mutable std::mutex m_lock;
    Orvex::String m_label;
    Orvex::String m_url;
    mutable Orvex::String m_description;
};
