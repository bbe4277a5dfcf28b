#pragma once

#include "viewers/KPDataDescriptor.h"

namespace Orvex {
class MediaItemCollection;
}

// Media item collections (type 26): titled by their grouping; previewed as the list of their items.
class KPDataDescriptor_MediaItemCollection final : public KPDataDescriptor {
    ORVEX_OBJECT(KPDataDescriptor_MediaItemCollection, KPDataDescriptor)
public:
    KPDataDescriptor_MediaItemCollection() = default;

    static Orvex::RefPtr<Orvex::MediaItemCollection> mediaItemCollection(const Orvex::Value&);

    Orvex::String titleForData(const Orvex::Value&) override;
    Orvex::RefPtr<Orvex::Image> thumbnailForData(const Orvex::Value&) override;
    bool canPreviewData(const Orvex::Value&, const Orvex::Array*) override;
    void previewData(const Orvex::Value&, const Orvex::String& dataName, Orvex::ViewController* parent) override;
};
