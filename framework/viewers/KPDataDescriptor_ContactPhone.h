#pragma once

#include "viewers/KPDataDescriptor.h"

// The labelled phone numbers (type 9) of a contact: listed by label and text, never opened.
class KPDataDescriptor_ContactPhone final : public KPDataDescriptor {
    ORVEX_OBJECT(KPDataDescriptor_ContactPhone, KPDataDescriptor)
public:
    KPDataDescriptor_ContactPhone() = default;

    const Orvex::ClassInfo& dataClass() const override;
    Orvex::String titleForData(const Orvex::Value&) override;
    Orvex::String subTitleForData(const Orvex::Value&) override;
    Orvex::RefPtr<Orvex::Image> thumbnailForData(const Orvex::Value&) override;
};
