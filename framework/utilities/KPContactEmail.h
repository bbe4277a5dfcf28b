#pragma once

#include "utilities/KPContactLabeledValue.h"

// One e-mail address of a contact with its label; stored as "$class$", "label" and "email".
class KPContactEmail final : public KPContactLabeledValue {
    ORVEX_OBJECT(KPContactEmail, Orvex::Object)
public:
    KPContactEmail() = default;
    KPContactEmail(const Orvex::String& label, const Orvex::String& email) : KPContactLabeledValue(label, email) { }
    static Orvex::RefPtr<KPContactEmail> emailWithLabel(const Orvex::String& label, const Orvex::String& email);

    Orvex::String email() const { return text(); }
    void setEmail(Orvex::String email) { setText(std::move(email)); }
    // The address, after "<label>" when asked for the label and there is one.
    Orvex::String composeDescription(bool withLabel) const { return composedText(withLabel); }
    bool isEqualToEmail(const KPContactEmail* other) const { return isEqualToEntry(other); }

private:
    const char* textKey() const override { return "email"; }
    Orvex::RefPtr<KPContactLabeledValue> makeEmpty() const override;
};
