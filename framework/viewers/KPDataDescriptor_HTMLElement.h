#pragma once

#include "viewers/KPDataDescriptor.h"

class KPHTMLElement;

// Elements of HTML pages (type 28): titled by their HTML; previewed as their parts in key order.
class KPDataDescriptor_HTMLElement final : public KPDataDescriptor {
    ORVEX_OBJECT(KPDataDescriptor_HTMLElement, KPDataDescriptor)
public:
    KPDataDescriptor_HTMLElement() = default;

    // "Attributes", "Children", "First Text Child", "Inner HTML", "Raw", "Tag Name", "Text", each present.
    static Orvex::RefPtr<Orvex::Array> previewParts(const KPHTMLElement&);

    const Orvex::ClassInfo& dataClass() const override;
    Orvex::String titleForData(const Orvex::Value&) override;
    Orvex::RefPtr<Orvex::Image> thumbnailForData(const Orvex::Value&) override;
    bool canPreviewData(const Orvex::Value&, const Orvex::Array*) override { return true; }
    void previewData(const Orvex::Value&, const Orvex::String& dataName, Orvex::ViewController* parent) override;
};
