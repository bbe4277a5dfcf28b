#include "tasks/media/KPTask_MakeAnimatedGIF.h"

#include "engine/KPRuntimeActionContext.h"
#include "engine/KPTaskProgress.h"
#include "image/Bitmap.h"
#include "image/Image.h"
#include "image/ImageCodec.h"
#include "model/KPFieldTableBuilder.h"
#include "runtime/Array.h"
#include "runtime/Data.h"
#include "runtime/Format.h"
#include "tasks/media/KPImageTaskSupport.h"
#include "tasks/textweb/KPShownProgress.h"
#include "utilities/KPImageValueHolder.h"
#include "utilities/NSStringExtended.h"
#include "utilities/UIImageExtended.h"
#include <algorithm>
#include <cstring>

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPTask_MakeAnimatedGIF,
    KPFieldTableBuilder table(b);
    table.answers({ .defaultTitle = "Make Animated GIF", .taskFunctionName = "makeAnimatedGIF" });
    table.hide(KPTaskRows::defaultValue | KPTaskRows::alwaysPrompt);
    table.group();
    table.field<&KPTask_MakeAnimatedGIF::m_loopCount>("loopCount").form("Loop Count", KPEditors::stepper(0, 10, 1), 0, "NSNumber");
    table.field<&KPTask_MakeAnimatedGIF::m_delayTime>("delayTime")
        .form("Delay Time (seconds)", KPEditors::stepper(0.01, 1, 0.01, "%0.2f"), KPPropertyRecipe::Advanced);
    table.group("Size to Fit");
    table.field<&KPTask_MakeAnimatedGIF::m_width>("width")
        .expanded()
        .form("Width", KPEditors::text("320 pixels if left blank", 2), KPPropertyRecipe::Advanced);
    table.field<&KPTask_MakeAnimatedGIF::m_height>("height")
        .expanded()
        .form("Height", KPEditors::text("240 pixels if left blank", 2), KPPropertyRecipe::Advanced))

void KPTask_MakeAnimatedGIF::initializeNewTask(int64_t tasksType)
{
    KPTask::initializeNewTask(tasksType);
    m_delayTime = 0.02;
}

RefPtr<KPVariableClass> KPTask_MakeAnimatedGIF::primaryVariableType() const
{
    return KPImageTaskSupport::imageListType();
}

String KPTask_MakeAnimatedGIF::descriptionMarkup() const
{
    return format("Make animated GIF from %@ photos and assign result to %@",
        { Value(taggedVariable(inVariableTitle())), Value(taggedVariable(outVariableTitle())) });
}

namespace {

// The frame on a transparent canvas of the animation's size, at its top left; null when a canvas of that
// size cannot be made (past the bitmap limit).
RefPtr<Bitmap> onCanvas(const Bitmap& frame, int width, int height)
{
    if (frame.width() == width && frame.height() == height)
        return frame.copy();
    auto canvas = Bitmap::create(width, height);
    if (!canvas)
        return nullptr;
    for (int y = 0; y < std::min(height, frame.height()); ++y)
        std::memcpy(canvas->row(y), frame.row(y), size_t(std::min(width, frame.width())) * sizeof(uint32_t));
    return canvas;
}

} // namespace

RefPtr<Data> KPTask_MakeAnimatedGIF::makeGIF(const Array& values, Size fitSize, KPRuntimeActionContext& run)
{
    RefPtr<KPTaskProgress> display = progress();
    std::vector<RefPtr<Image>> frames;
    bool failed = false;
    size_t index = 0;
    for (const Value& value : values.items()) {
        ++index;
        if (display)
            display->setProgress(float(index) / float(values.count()));
        RefPtr<Image> image = UIImageExtended::imageWithValue(value);
        if (!image) {
            run.setFailMessage("Input contains no or corrupted images.");
            failed = true;
            continue;
        }
        frames.push_back(UIImageExtended::resizeImageToFit(image, fitSize, 1));
    }
    if (failed || frames.empty())
        return nullptr;
    int width = 0;
    int height = 0;
    for (const auto& frame : frames) {
        width = std::max(width, frame->pixelWidth());
        height = std::max(height, frame->pixelHeight());
    }
    std::vector<RefPtr<Bitmap>> bitmaps;
    for (const auto& frame : frames) {
        auto bitmap = onCanvas(frame->bitmap(), width, height);
        if (!bitmap) {
            run.setFailMessage(format("The frames are too large for an animated GIF (%@ × %@ pixels).",
                { Value(int64_t(width)), Value(int64_t(height)) }));
            return nullptr;
        }
        bitmaps.push_back(std::move(bitmap));
    }
    RefPtr<Image> animation = Image::createAnimated(
        std::move(bitmaps), std::vector<double>(frames.size(), m_delayTime), 1, int(std::clamp<int64_t>(m_loopCount, 0, 65535)));
    String error;
    RefPtr<Data> bytes = animation ? ImageCodec::encodeGIF(*animation, &error) : nullptr;
    if (!bytes)
        run.setFailMessage("Failed to finalize animated GIF");
    return bytes;
}

KPTaskResult KPTask_MakeAnimatedGIF::perform(const RefPtr<KPActionContext>& context, const Value&)
{
    auto* run = keepRunContext(context);
    if (!run)
        return KPTaskResult::Failed;
    run->setTaskResult(KPTaskResult::Success);
    auto side = [&](const String& text, double fallback) {
        auto number = NSStringExtended::leadingNumber(run->expandMacro(text, true));
        return number && int64_t(*number) >= 1 ? double(int64_t(*number)) : fallback;
    };
    Size box { side(m_width, defaultWidth), side(m_height, defaultHeight) };
    // One image is an animation of one frame.
    RefPtr<Array> values = KPImageTaskSupport::listOfValue(rawValueForInVariable());
    if (!values->count()) {
        if (mandatory()) {
            run->setFailMessage("No input images.");
            showMessageWithTitleAndWait(displayTitle(), "No input images.");
            run->setTaskResult(KPTaskResult::Failed);
            return KPTaskResult::Failed;
        }
        setValueForOutVariable(Value());
        return KPTaskResult::Success;
    }
    RefPtr<Data> bytes;
    {
        KPShownProgress shown(*this, "Making GIF");
        bytes = makeGIF(*values, box, *run);
    }
    if (!bytes) {
        if (!run->failMessage().isEmpty())
            showMessageWithTitleAndWait(displayTitle(), run->failMessage());
        run->setTaskResult(KPTaskResult::Failed);
        return KPTaskResult::Failed;
    }
    setValueForOutVariable(Value(KPImageValueHolder::holderWithImageData(bytes, "com.compuserve.gif", 2)));
    return KPTaskResult::Success;
}
