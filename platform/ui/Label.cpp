/*
 * Measures and draws text through layouts that makeLayout builds from the label's properties.
 * drawRect keeps its last layout together with the size and thread it was made for, and changes to
 * the text or its look drop it through invalidateLayout. Measuring builds a fresh layout at scale
 * 1, while drawing uses the scale that fittingFontScale finds.
 */
#include "ui/Label.h"

#include "image/GraphicsContext.h"
#include "runtime/ClassBuilder.h"
#include "text/AttributedString.h"
#include "ui/Appearance.h"
#include "ui/SystemColors.h"
#include <cmath>

namespace Orvex {

ORVEX_DEFINE_CLASS_NAMED(Label, "UILabel", b.property<&Label::text, &Label::setText>("text"))

void Label::setText(const String& text)
{
    m_text = text;
    // Must go, since makeLayout prefers the styled text whenever there is one.
    m_attributedText = nullptr;
    invalidateLayout();
    setNeedsDisplay();
}

void Label::setAttributedText(RefPtr<AttributedString> text)
{
    m_attributedText = std::move(text);
    m_text = m_attributedText ? m_attributedText->string() : String();
    invalidateLayout();
    setNeedsDisplay();
}

RefPtr<Color> Label::textColor() const
{
    return m_textColor ? m_textColor : SystemColors::label(Appearance::currentInterfaceStyle());
}

void Label::traitCollectionDidChange(InterfaceStyle previous)
{
    View::traitCollectionDidChange(previous);
    // The kept layout holds the colour resolved when it was made, which is stale if it came from
    // the appearance.
    if (!m_textColor)
        invalidateLayout();
}

TextLayout Label::makeLayout(std::optional<double> width, double fontScale) const
{
    TextLayout layout = m_attributedText ? TextLayout(*m_attributedText, m_font, textColor())
                                         : TextLayout(m_text, m_font, textColor());
    layout.setWidth(width);
    layout.setAlignment(m_alignment);
    // A single line that is not truncated is clipped, as on the platform.
    layout.setLineBreakMode(m_numberOfLines == 1
                && (m_lineBreakMode == LineBreakMode::WordWrap || m_lineBreakMode == LineBreakMode::CharWrap)
            ? LineBreakMode::Clip
            : m_lineBreakMode);
    layout.setMaximumNumberOfLines(m_numberOfLines);
    layout.setFontScale(fontScale);
    return layout;
}

double Label::fittingFontScale() const
{
    // Shrinking needs a minimum strictly between 0 and 1, so the default of 0 leaves the text at
    // full size.
    if (!m_adjustsFontSize || m_minimumScaleFactor <= 0 || m_minimumScaleFactor >= 1)
        return 1;
    Size box = bounds().size;
    auto fits = [&](double scale) {
        // A single line is laid out without a width so that its natural width can be compared with
        // the box; several lines wrap at the box's width and must fit its height.
        TextLayout layout = makeLayout(m_numberOfLines == 1 ? std::nullopt : std::optional<double>(box.width), scale);
        Size size = layout.size();
        if (m_numberOfLines == 1)
            return size.width <= box.width + 0.01;
        return !layout.isTruncated() && size.height <= box.height + 0.01;
    };
    if (fits(1))
        return 1;
    // The largest scale in steps of a hundredth that fits, never below the minimum.
    double low = m_minimumScaleFactor;
    double high = 1;
    // With a minimum of 0.5 and text that fits up to 0.8, the halving ends with low at 0.796875
    // and the result is 0.79. If no scale tried fits, low stays at the minimum, which is itself
    // not tested.
    while (high - low > 0.01) {
        double middle = (low + high) / 2;
        if (fits(middle))
            low = middle;
        else
            high = middle;
    }
    return std::floor(low * 100) / 100;
}

Size Label::sizeThatFits(Size size) const
{
    std::optional<double> width;
    // A width of zero or less means no limit, and a single line ignores the width offered.
    if (m_numberOfLines != 1 && size.width > 0)
        width = size.width;
    return makeLayout(width, 1).size();
}

Size Label::intrinsicContentSize() const
{
    // The height of several lines depends on where they wrap, so the present width of the bounds
    // is used.
    return sizeThatFits({ m_numberOfLines == 1 ? 0 : bounds().size.width, 0 });
}

String Label::accessibilityLabel() const
{
    String label = View::accessibilityLabel();
    return label.isNull() ? m_text : label;
}

void Label::drawRect(GraphicsContext& context, Rect rect)
{
    if (m_text.isEmpty())
        return;
    // Layouts belong to the text context of the thread that made them.
    static thread_local const char threadTag = 0;
    std::unique_ptr<TextLayout> made;
    // Each thread has its own threadTag, so its address tells which thread made the kept layout.
    if (!m_drawnLayout || m_drawnSize != rect.size || m_drawnThread != &threadTag) {
        made = std::make_unique<TextLayout>(makeLayout(rect.size.width, fittingFontScale()));
        // A layout kept by another thread is left in place; this drawing then uses its own, freed
        // on return.
        if (!m_drawnLayout || m_drawnThread == &threadTag) {
            m_drawnLayout = std::move(made);
            m_drawnSize = rect.size;
            m_drawnThread = &threadTag;
        }
    }
    const TextLayout& layout = made ? *made : *m_drawnLayout;
    Size size = layout.size();
    // Text taller than the bounds starts at their top: 40 points in 30 give max(0, -5) = 0, and
    // the clip cuts the bottom.
    double y = rect.origin.y + std::max(0.0, (rect.size.height - size.height) / 2);
    context.saveState();
    context.clipToRect(rect);
    context.drawText(layout, { rect.origin.x, y });
    context.restoreState();
}

} // namespace Orvex
