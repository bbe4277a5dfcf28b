#pragma once

#include "viewers/KPDataDescriptor.h"

class KPMediaQuery;

// Media-library queries (type 25): "Media Query for '<type>'" over the filter; previewed as the filter,
// the collections and the items they find.
class KPDataDescriptor_MediaQuery final : public KPDataDescriptor {
    ORVEX_OBJECT(KPDataDescriptor_MediaQuery, KPDataDescriptor)
public:
    KPDataDescriptor_MediaQuery() = default;

    // "where key='value' and ..." in the filter's order; null for no filter.
    static Orvex::String filterText(const KPMediaQuery&);

    const Orvex::ClassInfo& dataClass() const override;
    Orvex::String titleForData(const Orvex::Value&) override;
    Orvex::String subTitleForData(const Orvex::Value&) override;
    Orvex::RefPtr<Orvex::Image> thumbnailForData(const Orvex::Value&) override;
    bool canPreviewData(const Orvex::Value&, const Orvex::Array*) override { return true; }
    void previewData(const Orvex::Value&, const Orvex::String& dataName, Orvex::ViewController* parent) override;
};
