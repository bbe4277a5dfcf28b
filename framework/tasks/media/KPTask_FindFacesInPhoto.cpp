/*
 * Detects faces in each input image and collects the cut-out faces in one flat list.
 * performFindFaces walks the input and shows the progress; findFacesInImage handles one image,
 * using faceRectInImage to turn each detected rectangle into cropping coordinates. An exception in
 * one image is logged there, so the remaining images still get their turn. Finding no face is not
 * a failure: the task succeeds with an empty output value.
 */
#include "tasks/media/KPTask_FindFacesInPhoto.h"

#include "engine/KPRuntimeActionContext.h"
#include "engine/KPTaskProgress.h"
#include "image/Image.h"
#include "model/KPFieldTableBuilder.h"
#include "model/KPVariableClass.h"
#include "recognition/FaceDetector.h"
#include "runtime/Array.h"
#include "runtime/ClassInfo.h"
#include "runtime/Log.h"
#include "utilities/UIImageExtended.h"

using namespace Orvex;

// clang-format off
ORVEX_DEFINE_CLASS(KPTask_FindFacesInPhoto,
    KPFieldTableBuilder table(b);
    table.answers({ .defaultTitle = "Find Faces", .taskFunctionName = "findFaces" }))
// clang-format on

RefPtr<KPVariableClass> KPTask_FindFacesInPhoto::primaryVariableType() const
{
    return KPVariableClass::variableClass(&Array::staticClass(), &Image::staticClass());
}

KPTaskResult KPTask_FindFacesInPhoto::perform(const RefPtr<KPActionContext>& context, const Value&)
{
    if (!keepRunContext(context))
        return KPTaskResult::Failed;
    performFindFaces();
    return KPTaskResult::Success;
}

void KPTask_FindFacesInPhoto::performFindFaces()
{
    RefPtr<KPTaskProgress> shown = progress();
    if (shown) {
        shown->setTitle("Finding Faces");
        shown->show();
    }
    auto faces = Array::create();
    iterateValues(
        [&](const Value& value, const String&) {
            // Values that are not images are skipped, and the walk goes on.
            if (auto* image = value.as<Image>()) {
                for (auto& face : findFacesInImage(*image))
                    faces->append(Value(face));
            }
            return true;
        },
        inVariable(), true, nullptr, false);
    // No faces gives an empty value, not an empty list.
    setValueForOutVariable(faces->count() ? Value(faces) : Value());
    if (shown)
        shown->hide();
}

Rect KPTask_FindFacesInPhoto::faceRectInImage(const Rect& detected, const Image& image)
{
    // A scale of 0 or less counts as 1, which keeps the divisions below valid.
    double scale = image.scale() > 0 ? image.scale() : 1;
    // The detector's y grows upwards, so the top is the image height less the rectangle's upper
    // edge. At scale 2 and 1000 pixels of height, y 200 with height 300 gives 1000 - 500 = 500
    // pixels, which is 250 points, and a height of 150 points.
    double top = image.pixelHeight() - (detected.origin.y + detected.size.height);
    return { { detected.origin.x / scale, top / scale }, { detected.size.width / scale, detected.size.height / scale } };
}

std::vector<RefPtr<Image>> KPTask_FindFacesInPhoto::findFacesInImage(const Image& image)
{
    // Declared outside the try block, so faces cut before an exception are still returned.
    std::vector<RefPtr<Image>> faces;
    try {
        String reason;
        auto rects = FaceDetector::faceRects(image, &reason);
        if (rects.empty() && !reason.isEmpty())
            Log::write("Find Faces: %@", { reason });
        for (const Rect& detected : rects) {
            if (auto face = UIImageExtended::cropImage(image, faceRectInImage(detected, image)))
                faces.push_back(std::move(face));
        }
    } catch (const std::exception& exception) {
        Log::write("Exception occurred: %@, %@", { String(exception.what()), Value() });
    }
    return faces;
}
