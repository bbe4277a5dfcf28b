#pragma once

#include "utilities/KPContactLabeledValue.h"

// One web link, as a text, of a contact with its label; stored as "$class$", "label" and "url".
class KPContactURL final : public KPContactLabeledValue {
    ORVEX_OBJECT(KPContactURL, Orvex::Object)
public:
    KPContactURL() = default;
    KPContactURL(const Orvex::String& label, const Orvex::String& url) : KPContactLabeledValue(label, url) { }
    static Orvex::RefPtr<KPContactURL> urlWithLabel(const Orvex::String& label, const Orvex::String& url);

    Orvex::String url() const { return text(); }
    void setUrl(Orvex::String url) { setText(std::move(url)); }
    bool isEqualToUrl(const KPContactURL* other) const { return isEqualToEntry(other); }

private:
    const char* textKey() const override { return "url"; }
    Orvex::RefPtr<KPContactLabeledValue> makeEmpty() const override;
};
