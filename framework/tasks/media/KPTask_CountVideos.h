#pragma once

#include "tasks/media/KPTask_CountMedia.h"

namespace Orvex {
class Array;
class Dictionary;
} // namespace Orvex

class KPOptionTable;

// Count Videos: today's videos or new videos; the clipboard is not a source.
class KPTask_CountVideos final : public KPTask_CountMedia {
    ORVEX_OBJECT(KPTask_CountVideos, KPTask_CountMedia)
public:
    KPTask_CountVideos() = default;

    int64_t assetMediaType() const override { return 2; }
    int64_t mediaType() const override { return 1; }
    Orvex::RefPtr<Orvex::Array> mediaSources() const override;
    Orvex::RefPtr<Orvex::Dictionary> mediaSourceNamesMap() const override;
    static const KPOptionTable& videoSourceTable();
};
