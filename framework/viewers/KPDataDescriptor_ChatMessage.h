#pragma once

#include "viewers/KPDataDescriptor.h"

// Chat messages (type 31): titled by their text, subtitled "author, date", previewed read-only in the
// text screen; neither made nor edited here.
class KPDataDescriptor_ChatMessage final : public KPDataDescriptor {
    ORVEX_OBJECT(KPDataDescriptor_ChatMessage, KPDataDescriptor)
public:
    KPDataDescriptor_ChatMessage() = default;

    const Orvex::ClassInfo& dataClass() const override;
    Orvex::String titleForData(const Orvex::Value&) override;
    Orvex::String subTitleForData(const Orvex::Value&) override;
    Orvex::RefPtr<Orvex::Image> thumbnailForData(const Orvex::Value&) override;
    bool canPreviewData(const Orvex::Value&, const Orvex::Array*) override { return true; }
    void previewData(const Orvex::Value&, const Orvex::String& dataName, Orvex::ViewController* parent) override;
};
