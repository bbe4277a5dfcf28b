#pragma once

#include "viewers/KPDataDescriptor.h"

// The labelled postal addresses (type 13) of a contact: listed by label and text, never opened.
class KPDataDescriptor_Address final : public KPDataDescriptor {
    ORVEX_OBJECT(KPDataDescriptor_Address, KPDataDescriptor)
public:
    KPDataDescriptor_Address() = default;

    const Orvex::ClassInfo& dataClass() const override;
    Orvex::String titleForData(const Orvex::Value&) override;
    Orvex::String subTitleForData(const Orvex::Value&) override;
    Orvex::RefPtr<Orvex::Image> thumbnailForData(const Orvex::Value&) override;
};
