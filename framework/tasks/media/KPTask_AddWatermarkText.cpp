/*
 * Sets up new tasks to stamp text and adds editor rows for the size, units and colour that the
 * base class stores without a form.
 */
#include "tasks/media/KPTask_AddWatermarkText.h"

#include "model/KPFieldTableBuilder.h"

ORVEX_DEFINE_CLASS(KPTask_AddWatermarkText,
    KPFieldTableBuilder table(b);
    table.answers({ .defaultTitle = "Add Text Watermark", .taskFunctionName = "textWatermark" });
    table.redescribe(KPPropertyRecipe("watermark", "Watermark", KPEditors::text("text", 2), KPPropertyRecipe::Mandatory));
    table.group();
    table.describe(KPPropertyRecipe("fontSize", "Font Size", KPEditors::stepper(1, 50, 1)));
    table.describe(KPPropertyRecipe("fontSizeMeasurement", "Units", KPEditors::options<&KPTask_AddWatermark::measurementTable>(1)).ofClass("NSNumber"));
    table.describe(KPPropertyRecipe("color", "Color", KPEditors::color())))

void KPTask_AddWatermarkText::initializeNewTask(int64_t tasksType)
{
    KPTask_AddWatermark::initializeNewTask(tasksType);
    setWatermarkType(0);
    setFontSize(10);
    // Units of 1 make the 10 a percentage: an image 1200 high gets text sized from 120 pixels.
    setFontSizeMeasurement(1);
}
