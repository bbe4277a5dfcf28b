#pragma once

#include "viewers/KPDataDescriptor.h"

class KPFeedItem;

// Feed items (type 15): title, date and text joined by " - "; previewed as the summary and the link.
class KPDataDescriptor_FeedItem final : public KPDataDescriptor {
    ORVEX_OBJECT(KPDataDescriptor_FeedItem, KPDataDescriptor)
public:
    KPDataDescriptor_FeedItem() = default;

    static Orvex::RefPtr<Orvex::Array> composeLines(const KPFeedItem&);

    const Orvex::ClassInfo& dataClass() const override;
    Orvex::String titleForData(const Orvex::Value&) override;
    Orvex::String subTitleForData(const Orvex::Value&) override;
    Orvex::RefPtr<Orvex::Image> thumbnailForData(const Orvex::Value&) override;
    bool canPreviewData(const Orvex::Value&, const Orvex::Array*) override { return true; }
    void previewData(const Orvex::Value&, const Orvex::String& dataName, Orvex::ViewController* parent) override;
};
