/*
 * Scales the input images to a box and outputs them as a list. perform() turns the two size texts
 * into numbers, then passes each image through resizeImage() and collects the results in input
 * order. Cancelling works across calls: progressCancelled() sets a flag that the loop checks after
 * each image, and puts the cancelled result in the run context, from where perform() returns it.
 */
#include "tasks/media/KPTask_ResizePhoto.h"

#include "engine/KPRuntimeActionContext.h"
#include "image/Image.h"
#include "model/KPFieldTableBuilder.h"
#include "runtime/Array.h"
#include "runtime/Format.h"
#include "tasks/media/KPImageTaskSupport.h"
#include "tasks/textweb/KPShownProgress.h"
#include "utilities/NSStringExtended.h"
#include "utilities/UIImageExtended.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPTask_ResizePhoto,
    KPFieldTableBuilder table(b);
    table.answers({ .defaultTitle = "Resize Photos", .taskFunctionName = "resizePhotos", .canCancel = true });
    table.hide(KPTaskRows::defaultValue | KPTaskRows::prompting);
    table.show(KPTaskRows::showProgress);
    table.group();
    table.field<&KPTask_ResizePhoto::m_width>("width").form("Width", KPEditors::text("text", 1, 8));
    table.field<&KPTask_ResizePhoto::m_height>("height").form("Height", KPEditors::text("text", 1, 8));
    table.field<&KPTask_ResizePhoto::m_upscale>("upscale").form("Upscale", KPEditors::boolean()))

RefPtr<KPVariableClass> KPTask_ResizePhoto::primaryVariableType() const
{
    return KPImageTaskSupport::imageListType();
}

String KPTask_ResizePhoto::displayTitle() const
{
    return title().isEmpty() ? String("Resize Photos") : title();
}

String KPTask_ResizePhoto::description() const
{
    // A description set on the task wins over the generated one, which reads like a call: output =
    // function(input, width, height).
    if (descriptionSet())
        return KPTask::description();
    return format("%@ = %@(%@, %@, %@)", { Value(outVariable()), Value(taskFunctionName()), Value(inVariable()), Value(m_width), Value(m_height) });
}

String KPTask_ResizePhoto::descriptionMarkup() const
{
    String markup = format("Resize %@ photo(s) to fit %@, %@ size", { Value(taggedVariable(inVariableTitle())),
        Value(taggedNumber(Value(m_width))), Value(taggedNumber(Value(m_height))) });
    if (!isInAndOutSame())
        markup = markup + format(" and assign it to %@", { Value(taggedVariable(outVariableTitle())) });
    return markup;
}

std::vector<String> KPTask_ResizePhoto::dslStatementArguments() const
{
    // The shared arguments come first; a size left blank is not written at all.
    auto arguments = KPTask::dslStatementArguments();
    if (!m_width.isEmpty())
        arguments.push_back(dslArgumentAsString("width", NSStringExtended::escapeAndQuote(m_width)));
    if (!m_height.isEmpty())
        arguments.push_back(dslArgumentAsString("height", NSStringExtended::escapeAndQuote(m_height)));
    return arguments;
}

double KPTask_ResizePhoto::dimension(const String& text)
{
    if (text.isEmpty())
        return 0;
    auto context = actionContext();
    // The text itself is the fallback, so "320" yields 320 when no variable has that name. A text
    // without a leading number yields 0, which perform() treats as no size.
    Value value = context ? context->valueForVariable(text, Value(text)) : Value(text);
    auto number = NSStringExtended::leadingNumber(value.isString() ? value.string() : value.description());
    return number.value_or(0);
}

RefPtr<Image> KPTask_ResizePhoto::resizeImage(const RefPtr<Image>& image, Size size) const
{
    // Upscaling always makes a new image at the fitted size. The other call may return the same
    // image, and perform() relies on that to spot an unchanged one.
    if (m_upscale)
        return UIImageExtended::resizeImage(*image, UIImageExtended::fitSize(*image, size), 1);
    return UIImageExtended::resizeImageToFit(image, size, 1);
}

void KPTask_ResizePhoto::progressCancelled()
{
    // The flag is atomic because the cancel may come from another thread than the one resizing.
    m_cancelled = true;
    if (auto* run = runtimeContext().get())
        run->setTaskResult(KPTaskResult::Cancelled);
}

KPTaskResult KPTask_ResizePhoto::perform(const RefPtr<KPActionContext>& context, const Value&)
{
    auto* run = keepRunContext(context);
    if (!run)
        return KPTaskResult::Failed;
    // Must come before the loop: set later, it would overwrite a cancelled result.
    run->setTaskResult(KPTaskResult::Success);
    double width = dimension(m_width);
    double height = dimension(m_height);
    // Both sizes must be positive. Width "" with height "320" gives 0 and 320, so the input is
    // handed on unresized and the task succeeds.
    if (width <= 0 || height <= 0) {
        setValueForOutVariable(valueForInVariable());
        return KPTaskResult::Success;
    }
    auto resized = Array::create();
    {
        // Lives only in this inner block, so it is gone before the output is set.
        KPShownProgress shown(*this, "Resizing Photos");
        KPImageTaskSupport::iterateImages(*this, [&](const Value& source, const RefPtr<Image>& image) {
            RefPtr<Image> result = resizeImage(image, { width, height });
            // An image left as it was is handed on as it came.
            Value made = result == image ? source : KPImageTaskSupport::resultForSource(source, result);
            // An image for which no result could be made is left out, so the output can be shorter
            // than the input.
            if (made)
                resized->append(made);
            return !m_cancelled;
        }, false);
    }
    // After a cancel this still hands on the images finished so far, while the returned result is
    // the cancelled one.
    setValueForOutVariable(Value(resized));
    return run->taskResult();
}
