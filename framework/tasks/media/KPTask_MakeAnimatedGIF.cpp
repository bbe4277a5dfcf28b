/*
 * Turns the input images into one GIF, a frame per image in list order. perform() works out the
 * box from the width and height texts, collects the images and deals with messages and the run's
 * result, while makeGIF() decodes, shrinks and codes the frames one by one. The two are linked by
 * the run's fail message: makeGIF() sets it and returns null, and perform() then shows it.
 */
#include "tasks/media/KPTask_MakeAnimatedGIF.h"

#include "engine/KPRuntimeActionContext.h"
#include "engine/KPTaskProgress.h"
#include "forms/KPPropertyEditor.h"
#include "image/Bitmap.h"
#include "image/GifAnimationWriter.h"
#include "image/Image.h"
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

using namespace Orvex;

// The hints for blank sizes repeat defaultWidth and defaultHeight as plain text, so they must be
// changed along with those constants.
ORVEX_DEFINE_CLASS(KPTask_MakeAnimatedGIF,
    KPFieldTableBuilder table(b);
    table.answers({ .defaultTitle = "Make Animated GIF", .taskFunctionName = "makeAnimatedGIF" });
    table.hide(KPTaskRows::defaultValue | KPTaskRows::alwaysPrompt);
    table.group();
    table.field<&KPTask_MakeAnimatedGIF::m_loopCount>("loopCount")
        .form("Loop Count", KPEditors::custom([](Object& owner) { return KPImageTaskSupport::loopCountStepper(owner); }), 0, "NSNumber");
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
    // A new task starts at 0.02 seconds, within the stepper's range of 0.01 to 1; the field's own
    // default is 0.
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

RefPtr<Data> KPTask_MakeAnimatedGIF::makeGIF(const Array& values, Size fitSize, KPRuntimeActionContext& run)
{
    RefPtr<KPTaskProgress> display = progress();
    // GIF keeps the loop count in 16 bits, so the stored number is clamped first: 70000 becomes
    // 65535 and -3 becomes 0.
    GifAnimationWriter writer(int(std::clamp<int64_t>(m_loopCount, 0, 65535)), GifAnimationWriter::FrameSizes::Any);
    bool failed = false;
    int64_t width = 0;
    int64_t height = 0;
    size_t index = 0;
    // Each frame is coded as soon as it is made, so only one decoded image is held at a time.
    for (const Value& value : values.items()) {
        ++index;
        if (display)
            display->setProgress(float(index) / float(values.count()));
        RefPtr<Image> image = UIImageExtended::imageWithValue(value);
        if (!image) {
            run.setFailMessage("Input contains no or corrupted images.");
            failed = true;
            // One unreadable image fails the whole GIF. The loop still runs on, so a later size or
            // writer error can replace this message.
            continue;
        }
        RefPtr<Image> frame = UIImageExtended::resizeImageToFit(image, fitSize, 1);
        // Drops this reference to the full-size image before the frame is coded, to keep memory
        // use low.
        image = nullptr;
        // The canvas takes the largest width and the largest height seen so far, which may come
        // from different frames: 320 × 100 followed by 80 × 240 gives 320 × 240. The check comes
        // before addFrame(), so a frame that would push the canvas over the limit is not coded.
        width = std::max<int64_t>(width, frame->pixelWidth());
        height = std::max<int64_t>(height, frame->pixelHeight());
        // The frames share the animation's canvas, which a reader must be able to hold.
        if (uint64_t(width) * uint64_t(height) > Bitmap::maximumPixelCount) {
            run.setFailMessage(format("The frames are too large for an animated GIF (%@ × %@ pixels).", { Value(width), Value(height) }));
            return nullptr;
        }
        String error;
        if (!writer.addFrame(frame->bitmap(), m_delayTime, &error)) {
            run.setFailMessage("Failed to finalize animated GIF");
            return nullptr;
        }
    }
    // An empty list would get here with no fail message set; perform() handles that case before
    // calling.
    if (failed || !writer.frameCount())
        return nullptr;
    String error;
    RefPtr<Data> bytes = writer.finish(&error);
    if (!bytes)
        run.setFailMessage("Failed to finalize animated GIF");
    return bytes;
}

KPTaskResult KPTask_MakeAnimatedGIF::perform(const RefPtr<KPActionContext>& context, const Value&)
{
    auto* run = keepRunContext(context);
    if (!run)
        return KPTaskResult::Failed;
    // Success is recorded up front, so each failing path below has to set Failed on the run as
    // well as return it.
    run->setTaskResult(KPTaskResult::Success);
    auto side = [&](const String& text, double fallback) {
        auto number = NSStringExtended::leadingNumber(run->expandMacro(text, true));
        // The number is cut to a whole one before the test: 150.9 gives 150, while 0.6 becomes 0
        // and so takes the fallback, as does a text without a number.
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
        // The inner block ends the progress object's life before a failure message is shown.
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
