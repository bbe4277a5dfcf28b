/*
 * Cuts a centred rectangle out of each input image and outputs the results as one list. The width
 * and height texts choose the mode: both empty, or either one starting with "%", means an aspect
 * ratio, with the preset filling in a missing part; otherwise they are fixed sides. For each image
 * perform gets the rectangle from cropRect, rounds it with pixelAligned and hands it to
 * UIImageExtended for cutting. The description uses the same mode and ratio methods as the run.
 * Cancelling sets a flag that the loop reads after each image.
 */
#include "tasks/media/KPTask_CropPhoto.h"

#include "engine/KPRuntimeActionContext.h"
#include "engine/KPTaskProgress.h"
#include "forms/KPBasicChoiceModel.h"
#include "image/Image.h"
#include "model/KPFieldTableBuilder.h"
#include "runtime/Array.h"
#include "runtime/Format.h"
#include "tasks/media/KPImageTaskSupport.h"
#include "tasks/textweb/KPShownProgress.h"
#include "utilities/NSStringExtended.h"
#include "utilities/UIImageExtended.h"
#include <algorithm>
#include <cmath>

using namespace Orvex;

namespace {

RefPtr<KPPropertyEditor_ChoiceModel> cropPresetModel()
{
    return KPBasicChoiceModel::modelWithValues(KPTask_CropPhoto::cropPhotoDefaults(), KPTask_CropPhoto::cropPhotoDefaultNames());
}

// The whole number after a leading "%", when above 0.
std::optional<int64_t> ratioPart(const String& text)
{
    // Works on the raw text, without macro expansion. The test against 0 comes after the cast, so
    // a number that truncates to 0 is refused too and the caller falls back to the preset's part.
    if (!text.startsWith("%"))
        return std::nullopt;
    auto number = NSStringExtended::leadingNumber(text.substring(1));
    if (!number || int64_t(*number) <= 0)
        return std::nullopt;
    return int64_t(*number);
}

} // namespace

ORVEX_DEFINE_CLASS(KPTask_CropPhoto,
    KPFieldTableBuilder table(b);
    table.answers({ .defaultTitle = "Crop Photos", .taskFunctionName = "cropPhotos", .canCancel = true });
    table.hide(KPTaskRows::defaultValue | KPTaskRows::prompting);
    table.show(KPTaskRows::showProgress);
    table.group("Crop", "Start width and height with % sign to define custom crop ratio e.g. width=%16, height=%9 defines 16:9 ratio.");
    table.field<&KPTask_CropPhoto::m_width>("width").expanded().form("Width", KPEditors::text(nullptr, 2));
    table.field<&KPTask_CropPhoto::m_height>("height").expanded().form("Height", KPEditors::text(nullptr, 2));
    table.field<&KPTask_CropPhoto::m_cropPhotoDefault>("cropPhotoDefault")
        .form("Presets", KPEditors::choice([] { return cropPresetModel(); }, 0), 0, "NSNumber"))

Rect KPTask_CropPhoto::cropRect(Size imageSize, double x, double y)
{
    // Guards the divisions below. The zero rectangle has no area, which perform takes as "leave
    // the image whole".
    if (x <= 0 || y <= 0)
        return {};
    // Tries the full width first and switches to the full height when the derived height does not
    // fit. In a 4000x3000 image 16:9 gives 4000 * 9 / 16 = 2250, which fits, at origin (0, 375);
    // 1:1 would need a height of 4000, so it becomes 3000x3000 at (500, 0).
    double width = imageSize.width;
    double height = width * y / x;
    if (imageSize.height < height) {
        height = imageSize.height;
        width = height * x / y;
    }
    return { { (imageSize.width - width) * 0.5, (imageSize.height - height) * 0.5 }, { width, height } };
}

Rect KPTask_CropPhoto::pixelAligned(Rect rect)
{
    // With an origin of 0 or more, rounding both down keeps the far edge inside the exact
    // rectangle: origin 10.5 and width 99.5 end at 110, the rounded 10 and 99 at 109. A side below
    // 1 becomes 0, and the image is then not cropped.
    return { { std::floor(rect.origin.x), std::floor(rect.origin.y) }, { std::floor(rect.size.width), std::floor(rect.size.height) } };
}

const std::vector<std::pair<int64_t, int64_t>>& KPTask_CropPhoto::cropPhotoDefaultValues()
{
    // The position in this table is the stored preset number and also the index of the name, so
    // inserting or reordering entries would change what stored tasks mean. New ratios belong at
    // the end.
    static const std::vector<std::pair<int64_t, int64_t>> ratios { { 0, 0 }, { 1, 1 }, { 4, 3 }, { 16, 9 }, { 21, 9 },
        { 5, 4 }, { 8, 5 }, { 16, 10 } };
    return ratios;
}

RefPtr<Array> KPTask_CropPhoto::cropPhotoDefaults()
{
    auto values = Array::create();
    for (int64_t i = 0; i < int64_t(cropPhotoDefaultValues().size()); ++i)
        values->append(Value(i));
    return values;
}

RefPtr<Array> KPTask_CropPhoto::cropPhotoDefaultNames()
{
    // The names are derived from the ratios once, so the two lists cannot differ in order. Callers
    // get a copy, so that adding or removing entries leaves the shared list alone.
    static const RefPtr<Array> names = [] {
        auto made = Array::create();
        for (const auto& [x, y] : cropPhotoDefaultValues())
            made->append(x == 0 ? Value("None") : Value(format("%d:%d", { Value(x), Value(y) })));
        return made;
    }();
    return names->mutableCopy();
}

void KPTask_CropPhoto::initializeNewTask(int64_t tasksType)
{
    KPTask::initializeNewTask(tasksType);
    // Set after the base initialisation, so a new task starts at 1:1, whereas the field's own
    // default of 0 means "None".
    m_cropPhotoDefault = 1;
}

RefPtr<KPVariableClass> KPTask_CropPhoto::primaryVariableType() const
{
    return KPImageTaskSupport::imageListType();
}

bool KPTask_CropPhoto::IsCropInRatio() const
{
    if (m_width.isEmpty() && m_height.isEmpty())
        return true;
    // One "%" is enough for both sides. With width "%16" and height "200" the 200 is not read as a
    // size; Y comes from the preset.
    return m_width.startsWith("%") || m_height.startsWith("%");
}

int64_t KPTask_CropPhoto::cropInRatioXDefault() const
{
    const auto& ratios = cropPhotoDefaultValues();
    // A stored number outside the table gives 0, which ends as no crop instead of a read past the
    // end.
    return m_cropPhotoDefault >= 0 && size_t(m_cropPhotoDefault) < ratios.size() ? ratios[m_cropPhotoDefault].first : 0;
}

int64_t KPTask_CropPhoto::cropInRatioYDefault() const
{
    const auto& ratios = cropPhotoDefaultValues();
    return m_cropPhotoDefault >= 0 && size_t(m_cropPhotoDefault) < ratios.size() ? ratios[m_cropPhotoDefault].second : 0;
}

int64_t KPTask_CropPhoto::cropInRatioX() const
{
    // Each part falls back on its own: width "%3" with an empty height and the preset 4:3 gives
    // 3:3, a square.
    return std::max<int64_t>(0, ratioPart(m_width).value_or(cropInRatioXDefault()));
}

int64_t KPTask_CropPhoto::cropInRatioY() const
{
    return std::max<int64_t>(0, ratioPart(m_height).value_or(cropInRatioYDefault()));
}

namespace {

int64_t wholeNumber(const KPTask& task, const String& text)
{
    // Without an action context the macros stay unexpanded and the text is parsed as it stands.
    // Text that yields no number counts as 0, which callers treat as a side not given.
    auto context = task.actionContext();
    String expanded = context ? context->expandMacro(text, true) : text;
    auto number = NSStringExtended::leadingNumber(expanded);
    return number ? int64_t(*number) : 0;
}

} // namespace

int64_t KPTask_CropPhoto::cropWidth() const
{
    int64_t width = wholeNumber(*this, m_width);
    // An empty width with a height of "300" crops to 300x300. If both come to 0, the rectangle has
    // no area and perform keeps the image whole.
    return width ? width : wholeNumber(*this, m_height);
}

int64_t KPTask_CropPhoto::cropHeight() const
{
    int64_t height = wholeNumber(*this, m_height);
    return height ? height : wholeNumber(*this, m_width);
}

Rect KPTask_CropPhoto::cropRect(Size imageSize) const
{
    if (IsCropInRatio())
        return cropRect(imageSize, double(cropInRatioX()), double(cropInRatioY()));
    // A side shorter than the wanted crop is kept in full and not enlarged: a crop of 500 starts
    // at 350 on a side of 1200, but on a side of 400 it gives 0 and 400.
    auto axis = [](double side, double crop) {
        return side < crop ? std::pair { 0.0, side } : std::pair { (side - crop) * 0.5, crop };
    };
    auto [x, width] = axis(imageSize.width, double(cropWidth()));
    auto [y, height] = axis(imageSize.height, double(cropHeight()));
    return { { x, y }, { width, height } };
}

void KPTask_CropPhoto::progressCancelled()
{
    m_cancelled = true;
    if (auto* run = runtimeContext().get())
        run->setTaskResult(KPTaskResult::Cancelled);
}

KPTaskResult KPTask_CropPhoto::perform(const RefPtr<KPActionContext>& context, const Value&)
{
    auto* run = keepRunContext(context);
    if (!run)
        return KPTaskResult::Failed;
    // Must come before the loop: progressCancelled may replace it with Cancelled while images are
    // being cropped, and perform returns whatever stands at the end.
    run->setTaskResult(KPTaskResult::Success);
    auto cropped = Array::create();
    {
        // Lives only in this block, so the progress display object is gone before the output
        // variable is set.
        KPShownProgress shown(*this, "Cropping Photos");
        KPImageTaskSupport::iterateImages(*this, [&](const Value& source, const RefPtr<Image>& image) {
            Rect rect = pixelAligned(cropRect(image->size()));
            // A rectangle without area (the preset "None", sides of 0) leaves the image whole.
            RefPtr<Image> result = rect.size.width > 0 && rect.size.height > 0 ? UIImageExtended::cropImage(*image, rect) : image;
            // A source without a result is left out, so the output can be shorter than the input.
            if (Value made = KPImageTaskSupport::resultForSource(source, result))
                cropped->append(made);
            // Asked after each image, so the one in hand is finished first. The images cropped up
            // to then still go to the output variable.
            return !m_cancelled;
        }, false);
    }
    setValueForOutVariable(Value(cropped));
    return run->taskResult();
}

String KPTask_CropPhoto::descriptionMarkup() const
{
    String markup;
    if (IsCropInRatio()) {
        int64_t x = cropInRatioX();
        int64_t y = cropInRatioY();
        // Shows "None" in the same cases in which cropRect returns the zero rectangle.
        String ratio = x < 1 || y < 1 ? String("None") : format("%d:%d", { Value(x), Value(y) });
        markup = format("Crop %@ photo(s) in %@ ratio", { Value(taggedVariable(inVariableTitle())), Value(taggedProp(Value(ratio))) });
    } else {
        // Reads each text once and lets either side stand in for the other, as cropWidth and
        // cropHeight do.
        int64_t width = wholeNumber(*this, m_width);
        int64_t height = wholeNumber(*this, m_height);
        markup = format("Crop %@ photo(s) to %@x%@", { Value(taggedVariable(inVariableTitle())),
            Value(taggedNumber(Value(width ? width : height))), Value(taggedNumber(Value(height ? height : width))) });
    }
    if (!isInAndOutSame())
        markup = markup + format(" and assign result to %@", { Value(taggedVariable(outVariableTitle())) });
    return markup;
}

std::vector<String> KPTask_CropPhoto::dslStatementArguments() const
{
    auto arguments = KPTask::dslStatementArguments();
    // Empty sides are omitted, but the preset is written in every case.
    if (!m_width.isEmpty())
        arguments.push_back(dslArgumentAsString("width", NSStringExtended::escapeAndQuote(m_width)));
    if (!m_height.isEmpty())
        arguments.push_back(dslArgumentAsString("height", NSStringExtended::escapeAndQuote(m_height)));
    // A stored preset outside the table crops as "None" and is named so.
    auto names = cropPhotoDefaultNames();
    bool known = m_cropPhotoDefault >= 0 && size_t(m_cropPhotoDefault) < names->count();
    String preset = names->at(known ? size_t(m_cropPhotoDefault) : 0).string();
    arguments.push_back(dslArgumentAsString("presets", NSStringExtended::quote(preset)));
    return arguments;
}
