#pragma once

#include "viewers/KPDataDescriptor.h"

// The labelled e-mail addresses (type 10) of a contact: listed by label and text, never opened.
class KPDataDescriptor_ContactEmail final : public KPDataDescriptor {
    ORVEX_OBJECT(KPDataDescriptor_ContactEmail, KPDataDescriptor)
public:
    KPDataDescriptor_ContactEmail() = default;

    const Orvex::ClassInfo& dataClass() const override;
    Orvex::String titleForData(const Orvex::Value&) override;
    Orvex::String subTitleForData(const Orvex::Value&) override;
    Orvex::RefPtr<Orvex::Image> thumbnailForData(const Orvex::Value&) override;
};
