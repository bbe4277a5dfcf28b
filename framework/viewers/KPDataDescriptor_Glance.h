#pragma once

#include "viewers/KPDataDescriptor.h"

// Glances (type 29), previewed on their action's tile.
class KPDataDescriptor_Glance final : public KPDataDescriptor {
    ORVEX_OBJECT(KPDataDescriptor_Glance, KPDataDescriptor)
public:
    KPDataDescriptor_Glance() = default;

    const Orvex::ClassInfo& dataClass() const override;
    Orvex::String titleForData(const Orvex::Value&) override { return "Glance"; }
    Orvex::RefPtr<Orvex::Image> thumbnailForData(const Orvex::Value&) override;
    bool canPreviewData(const Orvex::Value&, const Orvex::Array*) override { return true; }
    // Opens the glance preview for the glance.
    void previewData(const Orvex::Value&, const Orvex::String& dataName, Orvex::ViewController* parent) override;
};
