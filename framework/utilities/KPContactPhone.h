#pragma once

#include "utilities/KPContactLabeledValue.h"

// One phone number of a contact with its label; stored as "$class$", "label" and "phone".
class KPContactPhone final : public KPContactLabeledValue {
    ORVEX_OBJECT(KPContactPhone, Orvex::Object)
public:
    KPContactPhone() = default;
    KPContactPhone(const Orvex::String& label, const Orvex::String& phone) : KPContactLabeledValue(label, phone) { }
    static Orvex::RefPtr<KPContactPhone> phoneWithLabel(const Orvex::String& label, const Orvex::String& phone);

    Orvex::String phone() const { return text(); }
    void setPhone(Orvex::String phone) { setText(std::move(phone)); }
    // The number, after "<label>" when asked for the label and there is one.
    Orvex::String composedDescription(bool withLabel) const { return composedText(withLabel); }
    bool isEqualToPhone(const KPContactPhone* other) const { return isEqualToEntry(other); }

private:
    const char* textKey() const override { return "phone"; }
    Orvex::RefPtr<KPContactLabeledValue> makeEmpty() const override;
};
