#pragma once

#include "tasks/media/KPTask_CountMedia.h"

// Count Photos: today's photos, new photos or the clipboard's images.
class KPTask_CountPhotos final : public KPTask_CountMedia {
    ORVEX_OBJECT(KPTask_CountPhotos, KPTask_CountMedia)
public:
    KPTask_CountPhotos() = default;
};
