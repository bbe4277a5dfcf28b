/*
 * Crops each input image to the one rectangle that encloses its salient regions. perform first
 * checks that the detector is available, then passes the images one by one to cropImage, which
 * asks for the regions, has cropRectForRegions join and convert them, and cuts the image. An image
 * that cannot be cropped goes to the output as it came, so it does not fail the task.
 */
#include "tasks/media/KPTask_SmartCropPhoto.h"

#include "engine/KPRuntimeActionContext.h"
#include "image/Image.h"
#include "image/Saliency.h"
#include "model/KPFieldTableBuilder.h"
#include "runtime/Array.h"
#include "runtime/Format.h"
#include "runtime/Log.h"
#include "tasks/media/KPImageTaskSupport.h"
#include "tasks/media/KPTask_CropPhoto.h"
#include "tasks/textweb/KPShownProgress.h"
#include "utilities/UIImageExtended.h"
#include <algorithm>
#include <cmath>

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPTask_SmartCropPhoto,
    KPFieldTableBuilder table(b);
    table.answers({ .defaultTitle = "Smart Crop", .taskFunctionName = "smartCrop" });
    table.hide(KPTaskRows::defaultValue | KPTaskRows::prompting);
    table.group();
    table.field<&KPTask_SmartCropPhoto::m_saliency>("saliency")
        .form("Saliency", KPEditors::options<&KPTask_SmartCropPhoto::saliencyTable>(1), 0, "NSNumber"))

const KPOptionTable& KPTask_SmartCropPhoto::saliencyTable()
{
    // cropImage compares with 0 directly, so the numbers here and the test there must change
    // together.
    static const KPOptionTable table { { 0, "Objects" }, { 1, "Attention" } };
    return table;
}

RefPtr<KPVariableClass> KPTask_SmartCropPhoto::primaryVariableType() const
{
    return KPImageTaskSupport::imageListType();
}

String KPTask_SmartCropPhoto::descriptionMarkup() const
{
    // A stored value outside the table has no name and reads as "Attention", matching cropImage,
    // which treats every nonzero value that way.
    String name = saliencyName(Value(m_saliency));
    return format("Crops %@ photos by %@ and assign result to %@", { Value(taggedVariable(inVariableTitle())),
        Value(taggedProp(Value(name.isNull() ? String("Attention") : name))), Value(taggedVariable(outVariableTitle())) });
}

Rect KPTask_SmartCropPhoto::cropRectForRegions(const std::vector<Rect>& regions, Size imageSize)
{
    // The bounds start inverted, so an empty list fails the check below and gives an empty
    // rectangle.
    double left = 1, bottom = 1, right = 0, top = 0;
    for (const Rect& region : regions) {
        left = std::min(left, region.origin.x);
        bottom = std::min(bottom, region.origin.y);
        right = std::max(right, region.origin.x + region.size.width);
        top = std::max(top, region.origin.y + region.size.height);
    }
    if (right <= left || top <= bottom)
        return {};
    // Regions spanning 0.25 to 0.75 across and 0.25 to 0.5 up, in a 400 by 200 image, give x 100,
    // y 50, width 200 and height 50. Flipped to a top left origin, y becomes 200 - (50 + 50) =
    // 100.
    double x = left * imageSize.width;
    double y = bottom * imageSize.height;
    double width = std::trunc((right - left) * imageSize.width);
    double height = std::trunc((top - bottom) * imageSize.height);
    return { { x, imageSize.height - (y + height) }, { width, height } };
}

RefPtr<Image> KPTask_SmartCropPhoto::cropImage(const Image& image, String* reason) const
{
    auto kind = m_saliency == 0 ? Saliency::Kind::Objects : Saliency::Kind::Attention;
    auto regions = Saliency::salientRegions(image, kind, reason);
    // Null means the detector failed and has given its own reason; an empty rectangle below means
    // it ran but marked nothing usable.
    if (!regions)
        return nullptr;
    Rect rect = KPTask_CropPhoto::pixelAligned(cropRectForRegions(*regions, image.size()));
    if (rect.size.width <= 0 || rect.size.height <= 0) {
        if (reason)
            *reason = "No salient region";
        return nullptr;
    }
    return UIImageExtended::cropImage(image, rect);
}

KPTaskResult KPTask_SmartCropPhoto::perform(const RefPtr<KPActionContext>& context, const Value&)
{
    auto* run = keepRunContext(context);
    if (!run)
        return KPTaskResult::Failed;
    run->setTaskResult(KPTaskResult::Success);
    String missing;
    if (!Saliency::isAvailable(&missing)) {
        run->setFailMessage(missing);
        showMessageWithTitleAndWait(displayTitle(), missing);
        run->setTaskResult(KPTaskResult::Failed);
        return KPTaskResult::Failed;
    }
    auto cropped = Array::create();
    {
        // Lives only for this block, so the progress object is gone before the output is set.
        KPShownProgress shown(*this, "Cropping Photos");
        KPImageTaskSupport::iterateImages(*this, [&](const Value& source, const RefPtr<Image>& image) {
            String reason;
            RefPtr<Image> result = cropImage(*image, &reason);
            // Nothing salient: the image goes on whole.
            if (!result) {
                Log::write("Smart Crop: %@", { reason });
                cropped->append(source);
                return true;
            }
            cropped->append(KPImageTaskSupport::resultForSource(source, result));
            return true;
        }, true);
    }
    setValueForOutVariable(Value(cropped));
    return KPTaskResult::Success;
}
