/*
 * Sets each new task to type 1, so the inherited code takes its mark from an image held in a
 * variable.
 */
#include "tasks/media/KPTask_AddWatermarkImage.h"

#include "model/KPFieldTableBuilder.h"

ORVEX_DEFINE_CLASS(KPTask_AddWatermarkImage,
    KPFieldTableBuilder table(b);
    table.answers({ .defaultTitle = "Add Image Watermark", .taskFunctionName = "imageWatermark" }))

void KPTask_AddWatermarkImage::initializeNewTask(int64_t tasksType)
{
    KPTask_AddWatermark::initializeNewTask(tasksType);
    setWatermarkType(1);
}
