#pragma once

#include "tasks/media/KPTask_AddWatermark.h"

// Add Text Watermark: the text form of Add Watermark, its size in percent of the image's height.
class KPTask_AddWatermarkText final : public KPTask_AddWatermark {
    ORVEX_OBJECT(KPTask_AddWatermarkText, KPTask_AddWatermark)
public:
    KPTask_AddWatermarkText() = default;
    void initializeNewTask(int64_t tasksType) override;
};
