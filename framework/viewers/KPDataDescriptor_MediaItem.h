#pragma once

#include "viewers/KPDataDescriptor.h"

namespace Orvex {
class MediaItem;
}

// Songs and other media-library items (type 14): the title over the artist and album.
class KPDataDescriptor_MediaItem final : public KPDataDescriptor {
    ORVEX_OBJECT(KPDataDescriptor_MediaItem, KPDataDescriptor)
public:
    KPDataDescriptor_MediaItem() = default;

    // A holder's item or an item itself.
    static Orvex::RefPtr<Orvex::MediaItem> mediaItemForData(const Orvex::Value&);

    const Orvex::ClassInfo& dataClass() const override;
    Orvex::String titleForData(const Orvex::Value&) override;
    Orvex::String subTitleForData(const Orvex::Value&) override;
    Orvex::RefPtr<Orvex::Image> thumbnailForData(const Orvex::Value&) override;

private:
    Orvex::RefPtr<Orvex::Array> lines(const Orvex::Value&);
};
