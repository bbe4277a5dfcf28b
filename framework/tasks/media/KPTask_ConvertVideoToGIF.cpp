/*
 * Turns the video files of the input into animated GIFs and outputs them as a list. perform
 * resolves the items to file URLs and calls gifOfVideo for one after the other; there the sampled
 * frames go straight to the GIF writer, which yields the bytes at the end. An item that fails is
 * logged and passed over, so one bad video does not fail the task. When no GIF at all comes out,
 * mandatory() decides between failure and an empty output.
 */
#include "tasks/media/KPTask_ConvertVideoToGIF.h"

#include "engine/KPRuntimeActionContext.h"
#include "engine/KPTaskProgress.h"
#include "forms/KPPropertyEditor.h"
#include "fs/PathText.h"
#include "image/Bitmap.h"
#include "image/GifAnimationWriter.h"
#include "image/Image.h"
#include "image/ImageCodec.h"
#include "model/KPFieldTableBuilder.h"
#include "model/KPVariableClass.h"
#include "net/URL.h"
#include "runtime/Array.h"
#include "runtime/Data.h"
#include "runtime/Dictionary.h"
#include "runtime/Format.h"
#include "runtime/Log.h"
#include "tasks/media/KPImageTaskSupport.h"
#include "tasks/media/KPVideoTaskSupport.h"
#include "types/TypeIdentifiers.h"
#include "utilities/KPImageValueHolder.h"
#include "utilities/NSURLExtended.h"
#include "video/VideoEditor.h"

using namespace Orvex;

// clang-format off
ORVEX_DEFINE_CLASS(KPTask_ConvertVideoToGIF,
    KPFieldTableBuilder table(b);
    table.answers({ .defaultTitle = "Convert Video to GIF", .taskFunctionName = "convertVideoToGIF" });
    table.hide(KPTaskRows::defaultValue | KPTaskRows::alwaysPrompt);
    table.insertGroup(2);
    table.field<&KPTask_ConvertVideoToGIF::m_loopCount>("loopCount")
        .form("Loop Count", KPEditors::custom([](Object& owner) { return KPImageTaskSupport::loopCountStepper(owner); }), 0, "NSNumber");
    table.field<&KPTask_ConvertVideoToGIF::m_delayTime>("delayTime");
    table.describe(KPPropertyRecipe("delayTime", "Delay Time (seconds)", KPEditors::stepper(0.01, 1, 0.01, "%0.2f"),
        KPPropertyRecipe::Advanced).ofClass("NSNumber").withDefault(Value(0.02)));
    table.field<&KPTask_ConvertVideoToGIF::m_framesPerSecond>("framesPerSecond");
    table.describe(KPPropertyRecipe("framesPerSecond", "Frames per Second", KPEditors::stepper(4, 30, 1),
        KPPropertyRecipe::Advanced).ofClass("NSNumber").withDefault(Value(8))))
// clang-format on

void KPTask_ConvertVideoToGIF::initializeNewTask(int64_t tasksType)
{
    KPTask::initializeNewTask(tasksType);
    // Set after the base call, so that a new task starts as mandatory whatever the base chose, and
    // fails when it gets no usable video.
    setMandatory(true);
}

// The sampling rate and the delay are independent, so together they set the playback speed. At the
// defaults one second of video gives 8 frames of 0.02 s each, which is 0.16 s of animation; a
// delay of 0.125 s would match the original pace.
RefPtr<Data> KPTask_ConvertVideoToGIF::gifOfVideo(const String& path, uint32_t loopCount, float delayTime, uint32_t framesPerSecond,
    const std::function<void(double)>& progress, String* error)
{
    // Each sampled frame is encoded as it comes: an hour of video keeps its GIF's bytes, not its frames.
    GifAnimationWriter writer(static_cast<int>(loopCount));
    String encodingError;
    // A rate of 0 falls back to 8. The frame callback returns false for a missing frame as well as
    // for one the writer refuses, but only the writer fills encodingError.
    bool sampled = VideoEditor::sampleFrames(path, framesPerSecond ? framesPerSecond : 8, maximumFrameSide,
        [&](RefPtr<Image> frame, size_t) { return frame && writer.addFrame(frame->bitmap(), static_cast<double>(delayTime), &encodingError); },
        [&](double fraction) {
            if (progress)
                progress(fraction);
            return true;
        },
        error);
    // The writer's reason is looked at before the sampler's outcome, so a frame that could not be
    // encoded is reported with its own message, which replaces whatever sampleFrames wrote to
    // error.
    if (!encodingError.isEmpty()) {
        if (error)
            *error = encodingError;
        return nullptr;
    }
    if (!sampled)
        return nullptr;
    RefPtr<Data> gif = writer.finish(error);
    if (gif && progress)
        progress(1);
    return gif;
}

KPTaskResult KPTask_ConvertVideoToGIF::perform(const RefPtr<KPActionContext>& context, const Value&)
{
    auto* run = keepRunContext(context);
    if (!run)
        return KPTaskResult::Failed;
    Value input = valueForInVariable();
    RefPtr<Array> items = KPVideoTaskSupport::inputAsList(input);
    if (!items) {
        // Missing input is a failure only for a mandatory task; an optional one succeeds and
        // clears its output.
        if (!mandatory()) {
            setValueForOutVariable(Value());
            return KPTaskResult::Success;
        }
        run->setFailMessage("No input video(s).");
        showMessageWithTitleAndWait(displayTitle(), "No input video(s).");
        return KPTaskResult::Failed;
    }

    RefPtr<KPTaskProgress> shown = progress();
    if (shown) {
        shown->setTitle("Converting Video(s)");
        shown->setProgress(0);
        shown->show();
    }
    auto gifs = Array::create();
    String lastError;
    size_t total = items->count();
    for (size_t index = 0; index < total; ++index) {
        if (shown && total > 1)
            shown->setProgress(float(index) / float(total));
        RefPtr<URL> url = NSURLExtended::urlForValue((*items)[index]);
        // A web link is skipped too, since the sampler is given a path on disk. lastError stays
        // untouched here, and that decides the wording of the final message.
        if (!url || !url->isFileURL()) {
            Log::write("%@: item %d names no video file", { displayTitle(), int64_t(index + 1) });
            continue;
        }
        String error;
        RefPtr<Data> gif = gifOfVideo(url->path(), m_loopCount, static_cast<float>(m_delayTime), m_framesPerSecond,
            [&](double fraction) {
                // Each video takes an equal share of the bar: halfway through the second of four,
                // (1 + 0.5) / 4 = 0.375.
                if (shown)
                    shown->setProgress(static_cast<float>((double(index) + fraction) / double(total)));
            },
            &error);
        if (!gif) {
            // Only the latest failure is kept for the message; the log has one entry for each.
            lastError = format("%@: %@", { PathText::lastPathComponent(url->path()), error });
            Log::write("%@: %@", { displayTitle(), lastError });
            continue;
        }
        gifs->append(Value(KPImageValueHolder::holderWithImageData(gif, kUTTypeGIF, 2)));
    }
    if (shown)
        shown->hide();
    // One GIF is enough for success: if one of three videos cannot be converted, the other two are
    // output.
    if (gifs->count()) {
        setValueForOutVariable(Value(gifs));
        return KPTaskResult::Success;
    }
    if (!mandatory()) {
        setValueForOutVariable(Value());
        return KPTaskResult::Success;
    }
    // Only this task's own reason is shown: a fail message an earlier task left says nothing of these videos.
    String message = lastError.isEmpty() ? String("No GIF was made: the input names no video file.") : format("No GIF was made. %@", { lastError });
    run->setFailMessage(message);
    showMessageWithTitleAndWait(displayTitle(), message);
    return KPTaskResult::Failed;
}

RefPtr<KPVariableClass> KPTask_ConvertVideoToGIF::primaryVariableType() const
{
    return KPVariableClass::variableClass(&Array::staticClass(), &Image::staticClass());
}

String KPTask_ConvertVideoToGIF::descriptionMarkup() const
{
    return format("Convert %@ video(s) to GIF(s) and assign result to %@",
        { taggedVariable(Value(inVariableTitle())), taggedVariable(Value(outVariableTitle())) });
}
