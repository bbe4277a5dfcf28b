/*
 * Stamps a text or an image on each input image and stores the results as an array in the out
 * variable. A run goes from perform to performAddWatermark, which resolves the mark once, then
 * walks the images and hands each to the matching addWatermark overload. Both overloads draw the
 * source first and the mark over it, at the point placement works out from the two alignments. The
 * watermark type decides how the watermark field is read: 0 as text with macros, 1 as the name of
 * values to search for an image.
 */
#include "tasks/media/KPTask_AddWatermark.h"

#include "engine/KPRuntimeActionContext.h"
#include "image/GraphicsContext.h"
#include "image/Image.h"
#include "image/TextLayout.h"
#include "model/KPFieldTableBuilder.h"
#include "model/KPSerializer.h"
#include "runtime/Array.h"
#include "runtime/Format.h"
#include "services/KPUtils.h"
#include "tasks/media/KPImageTaskSupport.h"
#include "tasks/textweb/KPShownProgress.h"
#include <algorithm>

using namespace Orvex;

// The type, size, units and colour fields are stored but given no form here; a subclass that wants
// rows for them describes its own. The colour is read through storedColor so that it comes out in
// its serialized form.
ORVEX_DEFINE_CLASS(KPTask_AddWatermark,
    KPFieldTableBuilder table(b);
    table.answers({ .defaultTitle = "Add Watermark", .taskFunctionName = "watermark" });
    table.hide(KPTaskRows::defaultValue | KPTaskRows::prompting);
    table.group();
    table.field<&KPTask_AddWatermark::m_watermark>("watermark")
        .expanded()
        .form("Watermark", KPEditors::text("variable", 1), KPPropertyRecipe::Mandatory);
    table.field<&KPTask_AddWatermark::m_alpha>("alpha").form("Alpha", KPEditors::stepper(0.1, 1, 0.1, "%0.1f"));
    table.field<&KPTask_AddWatermark::m_horizontalAlign>("horizontalAlign")
        .form("H. Align", KPEditors::options<&KPTask_AddWatermark::horizontalAlignTable>(1), 0, "NSNumber");
    table.field<&KPTask_AddWatermark::m_verticalAlign>("verticalAlign")
        .form("V. Align", KPEditors::options<&KPTask_AddWatermark::verticalAlignTable>(1), 0, "NSNumber");
    table.field<&KPTask_AddWatermark::m_watermarkType>("watermarkType");
    table.field<&KPTask_AddWatermark::m_fontSize>("fontSize");
    table.field<&KPTask_AddWatermark::m_fontSizeMeasurement>("fontSizeMeasurement");
    table.field<&KPTask_AddWatermark::m_color>("color").getter<&KPTask_AddWatermark::storedColor>())

const KPOptionTable& KPTask_AddWatermark::horizontalAlignTable()
{
    // The keys are the numbers placement tests: 1 centres, 2 goes to the far edge, and other
    // values fall to the near edge. The vertical table follows the same scheme.
    static const KPOptionTable table { { 0, "Left" }, { 1, "Center" }, { 2, "Right" } };
    return table;
}

const KPOptionTable& KPTask_AddWatermark::verticalAlignTable()
{
    static const KPOptionTable table { { 0, "Top" }, { 1, "Center" }, { 2, "Bottom" } };
    return table;
}

const KPOptionTable& KPTask_AddWatermark::measurementTable()
{
    // Key 1 is the one fontPointSize treats as a percentage; other values leave the size as given.
    static const KPOptionTable table { { 0, "Points" }, { 1, "Percent" } };
    return table;
}

KPTask_AddWatermark::KPTask_AddWatermark()
    : m_color(Color::create(1, 1, 0))
{
}

Value KPTask_AddWatermark::storedColor() const
{
    return m_color ? KPSerializer::objectForColorValue(m_color.get()) : Value();
}

String KPTask_AddWatermark::displayTitle() const
{
    return title().isEmpty() ? defaultTitle() : title();
}

String KPTask_AddWatermark::description() const
{
    if (descriptionSet())
        return KPTask::description();
    return format("%@ = %@(%@, %@)", { Value(outVariable()), Value(taskFunctionName()), Value(inVariable()), Value(m_watermark.isNull() ? String::empty() : m_watermark) });
}

String KPTask_AddWatermark::descriptionMarkup() const
{
    // An empty watermark is marked as an error, type 0 is shown as literal text and other types as
    // a variable.
    String mark = m_watermark.isEmpty() ? taggedError(Value(String("NONE")))
        : m_watermarkType == 0           ? taggedText(m_watermark)
                                         : taggedVariable(Value(m_watermark));
    String markup = format("Add %@ watermark to <var>%@</var> photo(s)", { Value(mark), Value(inVariableTitle()) });
    if (!isInAndOutSame())
        markup = markup + format(" and assign result to <var>%@</var>", { Value(outVariableTitle()) });
    return markup;
}

double KPTask_AddWatermark::textMargin(Size image)
{
    // The shorter side sets the margin, so a 640 by 480 image gets 480 / 320 * 5 = 7.5.
    return double(float(std::min(image.width, image.height)) / 320.0f * 5.0f);
}

Point KPTask_AddWatermark::placement(Size image, Size mark, double margin, int64_t horizontal, int64_t vertical)
{
    // Works on one axis. With whole 640, part 100 and margin 7.5, centre gives 270 and far gives
    // 532.5. A part too large for the space starts at the margin, since the maximum stops the
    // offset from falling below it.
    auto side = [&](double whole, double part, int64_t align) {
        if (align == 1)
            return std::max(margin, (whole - part) * 0.5);
        if (align == 2)
            return std::max(margin, whole - part - margin);
        return margin;
    };
    return { side(image.width, mark.width, horizontal), side(image.height, mark.height, vertical) };
}

double KPTask_AddWatermark::fontPointSize(double imageHeight) const
{
    // In percent, a size of 10 on an image 1000 high means 100 pixels, which are then converted to
    // points.
    return m_fontSizeMeasurement == 1 ? KPUtils::pixelToPoints(imageHeight * m_fontSize / 100) : m_fontSize;
}

RefPtr<Image> KPTask_AddWatermark::addWatermark(const Image& image, const String& text) const
{
    Size size = image.size();
    GraphicsContext context(size, 1);
    if (!context.isValid())
        return nullptr;
    context.drawImage(image, { {}, size });
    Font font = Font::named("System", fontPointSize(size.height));
    RefPtr<Color> base = m_color ? m_color : Color::create(1, 1, 0);
    // Only the red, green and blue of the chosen colour are used; its own alpha gives way to the
    // task's.
    auto colour = Color::create(base->red(), base->green(), base->blue(), m_alpha);
    TextLayout layout(text, font, colour);
    layout.setLineBreakMode(LineBreakMode::TruncateTail);
    layout.setMaximumNumberOfLines(1);
    double margin = textMargin(size);
    // Measured before a width is set, so this is the text's natural one-line size, which both the
    // placement and the width limit below need.
    Size measured = layout.size();
    Point origin = placement(size, measured, margin, m_horizontalAlign, m_verticalAlign);
    // On a 200 by 200 image the margin is 3.125, so a text 300 wide is cut to 193.75 and, starting
    // at the margin, ends at the opposite one.
    layout.setWidth(std::min(size.width - 2 * margin, measured.width));
    TextLayout shadow(text, font, Color::create(0, 0, 0, 0.2));
    shadow.setLineBreakMode(LineBreakMode::TruncateTail);
    shadow.setMaximumNumberOfLines(1);
    // The shadow needs the same width as the text, or the two could be truncated at different
    // places.
    shadow.setWidth(std::min(size.width - 2 * margin, measured.width));
    // Drawn before the text and one unit right and down, so the text covers all but the shadow's
    // edge.
    context.drawText(shadow, { origin.x + 1, origin.y + 1 });
    context.drawText(layout, origin);
    return context.makeImage();
}

RefPtr<Image> KPTask_AddWatermark::addWatermark(const Image& image, const Image& watermark) const
{
    Size size = image.size();
    GraphicsContext context(size, 1);
    if (!context.isValid())
        return nullptr;
    context.drawImage(image, { {}, size });
    // An image mark keeps its own size and a fixed margin of 5, whatever the size of the picture
    // under it.
    Point origin = placement(size, watermark.size(), 5, m_horizontalAlign, m_verticalAlign);
    // Set only after the source is drawn, so the opacity applies to the mark alone.
    context.setAlpha(m_alpha);
    context.drawImage(watermark, { origin, watermark.size() });
    return context.makeImage();
}

String KPTask_AddWatermark::watermarkText() const
{
    // Expanded once: a variable's value is stamped as it stands, never read as macros itself.
    auto context = actionContext();
    return context ? context->expandMacro(m_watermark, true) : m_watermark;
}

void KPTask_AddWatermark::performAddWatermark()
{
    String text;
    RefPtr<Image> mark;
    if (m_watermarkType == 0) {
        text = watermarkText();
        // With no text, or below with no image or an unknown type, the method returns before the
        // out variable is set, and the run's result is left as it was.
        if (text.isEmpty())
            return;
    } else if (m_watermarkType == 1) {
        // The callback asks for more values until one holds an image, so the first image found is
        // the mark for the whole run.
        iterateValues(
            [&](const Value& value, const String&) {
                mark = value.asRef<Image>();
                return !mark;
            },
            m_watermark, true, nullptr, false);
        if (!mark)
            return;
    } else {
        return;
    }
    auto stamped = Array::create();
    KPImageTaskSupport::iterateImages(*this, [&](const Value& source, const RefPtr<Image>& image) {
        RefPtr<Image> result = mark ? addWatermark(*image, *mark) : addWatermark(*image, text);
        // A source for which no result could be made is left out, so the array can be shorter than
        // the input.
        if (Value made = KPImageTaskSupport::resultForSource(source, result))
            stamped->append(made);
        return true;
    }, true);
    setValueForOutVariable(Value(stamped));
}

KPTaskResult KPTask_AddWatermark::perform(const RefPtr<KPActionContext>& context, const Value&)
{
    auto* run = keepRunContext(context);
    if (!run)
        return KPTaskResult::Failed;
    // Set before the work starts and read back at the end, so a result recorded on the run in
    // between is the one returned.
    run->setTaskResult(KPTaskResult::Success);
    {
        KPShownProgress shown(*this, "Adding Watermarks");
        performAddWatermark();
    }
    return run->taskResult();
}
