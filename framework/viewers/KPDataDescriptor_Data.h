#pragma once

#include "viewers/KPDataDescriptor.h"

namespace Orvex {
class Data;
}

// Data values (type 22): titled by name, with the MIME type and size; previewed as its parts (the file
// preview, metadata, image, text, JSON).
class KPDataDescriptor_Data : public KPDataDescriptor {
    ORVEX_OBJECT(KPDataDescriptor_Data, KPDataDescriptor)
public:
    KPDataDescriptor_Data() = default;

    // Two decimals and the unit ("499.00 B", "0.49 KB", "500.00 KB", "0.49 MB", "0.49 GB"), computed in
    // single precision; null for 0.
    static Orvex::String formatDataSize(int64_t bytes);

    // Raw data itself or a data holder's bytes.
    virtual Orvex::RefPtr<Orvex::Data> nsData(const Orvex::Value&);
    // A data holder's type identifier.
    virtual Orvex::String uti(const Orvex::Value&);

    const Orvex::ClassInfo& dataClass() const override;
    Orvex::String titleForData(const Orvex::Value&) override;
    Orvex::String subTitleForData(const Orvex::Value&) override;
    Orvex::RefPtr<Orvex::Image> thumbnailForData(const Orvex::Value&) override;
    bool canPreviewData(const Orvex::Value&, const Orvex::Array*) override { return true; }
    void previewData(const Orvex::Value&, const Orvex::String& dataName, Orvex::ViewController* parent) override;

    // The parts that the preview shows, in order.
    Orvex::RefPtr<Orvex::Array> previewParts(const Orvex::Value&);
};
