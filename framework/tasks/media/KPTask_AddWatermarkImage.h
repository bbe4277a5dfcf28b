#pragma once

#include "tasks/media/KPTask_AddWatermark.h"

// Add Image Watermark: the image form of Add Watermark.
class KPTask_AddWatermarkImage final : public KPTask_AddWatermark {
    ORVEX_OBJECT(KPTask_AddWatermarkImage, KPTask_AddWatermark)
public:
    KPTask_AddWatermarkImage() = default;
    void initializeNewTask(int64_t tasksType) override;
};
