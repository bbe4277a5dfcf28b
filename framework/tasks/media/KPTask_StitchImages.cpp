/*
 * Joins the input photos into one strip, a column or a row. perform() sets up the run and reports
 * failure, while performStitch() does the work in two passes over the same items: the first only
 * measures, to fix one common side and shrink it if the strip would be too large, and the second
 * scales each photo to that side and joins it to the strip built so far. Both passes must skip
 * items without a usable size, since the size limit is worked out from the photos the first one
 * counted.
 */
#include "tasks/media/KPTask_StitchImages.h"

#include "engine/KPRuntimeActionContext.h"
#include "engine/KPTaskProgress.h"
#include "image/Bitmap.h"
#include "image/Image.h"
#include "image/Screen.h"
#include "model/KPFieldTableBuilder.h"
#include "model/KPVariableClass.h"
#include "runtime/Array.h"
#include "runtime/Format.h"
#include "tasks/media/KPImageTaskSupport.h"
#include "tasks/textweb/KPShownProgress.h"
#include "utilities/KPImageValueHolder.h"
#include "utilities/UIImageExtended.h"
#include <algorithm>
#include <cmath>

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPTask_StitchImages,
    KPFieldTableBuilder table(b);
    table.answers({ .defaultTitle = "Stitch Photos", .taskFunctionName = "stitchPhotos" });
    table.hide(KPTaskRows::defaultValue | KPTaskRows::prompting);
    table.group();
    table.field<&KPTask_StitchImages::m_stitchVertically>("stitchVertically")
        .form("Stitch Vertically", KPEditors::boolean(), 0, "NSNumber"))

RefPtr<KPVariableClass> KPTask_StitchImages::primaryVariableType() const
{
    return KPVariableClass::variableClass(&Image::staticClass());
}

String KPTask_StitchImages::descriptionMarkup() const
{
    return format("Stitch %@ photos %@ and assign result to %@", { Value(taggedVariable(inVariableTitle())),
        Value(taggedProp(Value(m_stitchVertically ? "Vertically" : "Horizontally"))), Value(taggedVariable(outVariableTitle())) });
}

bool KPTask_StitchImages::performStitch()
{
    RefPtr<Array> items = KPImageTaskSupport::listOfValue(rawValueForInVariable());
    bool vertically = m_stitchVertically;
    // The common side: holders answer their stored size without decoding. The strip's length is the side
    // times the sum of the photos' length-to-side ratios.
    double side = 0;
    // For a column of a 100x50 and a 200x300 photo the side is 200 and the ratios sum to 0.5 + 1.5
    // = 2, so the strip is 200 by 400.
    double ratios = 0;
    for (const Value& item : items->items()) {
        Size size;
        if (auto* holder = item.as<KPImageValueHolder>())
            size = { holder->width(), holder->height() };
        else if (RefPtr<Image> image = UIImageExtended::imageWithValue(item))
            size = image->size();
        else
            continue;
        // A zero side would divide by zero below and spoil the sum for the whole strip.
        if (size.width <= 0 || size.height <= 0)
            continue;
        side = std::max(side, vertically ? size.width : size.height);
        ratios += vertically ? size.height / size.width : size.width / size.height;
    }
    // The strip is drawn at the screen's scale: past what one bitmap may hold, the common side shrinks
    // until the whole strip fits.
    double scale = Screen::mainScale();
    // The length is side * ratios, so the area is the side squared times the ratios, and the scale
    // counts once for each dimension: 200 * 200 * 2 at scale 2 is 320000 pixels. With no usable
    // photo this is 0, which also keeps the division below from running with a zero sum.
    double pixels = side * side * ratios * scale * scale;
    // The same formula solved for the side; rounding down keeps it within the limit.
    if (pixels > double(Bitmap::maximumPixelCount))
        side = std::floor(std::sqrt(double(Bitmap::maximumPixelCount) / (ratios * scale * scale)));
    KPShownProgress shown(*this, "Stitching Photos");
    RefPtr<KPTaskProgress> display = progress();
    RefPtr<Image> result;
    Value first;
    size_t index = 0;
    for (const Value& item : items->items()) {
        if (display)
            display->setProgress(float(index) / float(items->count()));
        // Counted before the checks, so that skipped items still move the progress on.
        ++index;
        RefPtr<Image> image = UIImageExtended::imageWithValue(item);
        if (!image || image->size().width <= 0 || image->size().height <= 0)
            continue;
        Size own = image->size();
        Size scaled = vertically ? Size { std::floor(side), std::floor(side * own.height / own.width) }
                                 : Size { std::floor(side * own.width / own.height), std::floor(side) };
        RefPtr<Image> fitted = UIImageExtended::resizeImage(*image, scaled, 1);
        if (!fitted)
            continue;
        if (!result) {
            result = fitted;
            // The first photo that made it into the strip is the source for the result at the end,
            // so a skipped item never takes that part.
            first = item;
            continue;
        }
        result = vertically ? UIImageExtended::stitchImageVertically(*result, *fitted)
                            : UIImageExtended::stitchImageHorizontally(*result, *fitted);
        // A photo is never dropped from the strip without a word.
        if (!result) {
            if (auto run = runtimeContext())
                run->setFailMessage("Unable to stitch photos: the strip is too large.");
            // A failed strip clears the out variable rather than leaving an earlier value there.
            setValueForOutVariable(Value());
            return false;
        }
    }
    if (display)
        display->setProgress(1);
    // No usable photo gives an empty output, yet still counts as success.
    setValueForOutVariable(result ? KPImageTaskSupport::resultForSource(first, result) : Value());
    return true;
}

KPTaskResult KPTask_StitchImages::perform(const RefPtr<KPActionContext>& context, const Value&)
{
    auto* run = keepRunContext(context);
    if (!run)
        return KPTaskResult::Failed;
    run->setTaskResult(KPTaskResult::Success);
    if (!performStitch()) {
        showMessageWithTitleAndWait(displayTitle(), run->failMessage());
        run->setTaskResult(KPTaskResult::Failed);
        return KPTaskResult::Failed;
    }
    return KPTaskResult::Success;
}

