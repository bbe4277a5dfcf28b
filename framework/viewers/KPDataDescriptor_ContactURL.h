#pragma once

#include "viewers/KPDataDescriptor.h"

// The labelled contact links (type 11) of a contact: listed by label and text, never opened.
class KPDataDescriptor_ContactURL final : public KPDataDescriptor {
    ORVEX_OBJECT(KPDataDescriptor_ContactURL, KPDataDescriptor)
public:
    KPDataDescriptor_ContactURL() = default;

    const Orvex::ClassInfo& dataClass() const override;
    Orvex::String titleForData(const Orvex::Value&) override;
    Orvex::String subTitleForData(const Orvex::Value&) override;
    Orvex::RefPtr<Orvex::Image> thumbnailForData(const Orvex::Value&) override;
};
