/*
 * Shows a text bubble with an arrow inside a container view, sized to its text, and takes it away
 * on a tap, a call or a timer. show() stores the text, direction and target, joins the container
 * and calls place(), which turns them into a frame and m_arrowX. drawRect() relies on both, so
 * place() has to run after a change of geometry. Measuring and drawing share makeLayout(), so both
 * use the same font, alignment and wrapping mode.
 */
#include "ui/TooltipView.h"

#include "image/GraphicsContext.h"
#include "loop/RunLoop.h"
#include "runtime/ClassBuilder.h"
#include "ui/SystemColors.h"
#include <algorithm>

namespace Orvex {

ORVEX_DEFINE_CLASS(TooltipView)

TooltipView::TooltipView()
{
    setOpaque(false);
}

TooltipView::~TooltipView() = default;

// Built afresh for each use, so the fallback label colour follows the interface style of the
// moment.
TextLayout TooltipView::makeLayout(double width) const
{
    RefPtr<Color> color = m_textColor ? m_textColor : SystemColors::label(Appearance::currentInterfaceStyle());
    TextLayout layout = m_text ? TextLayout(*m_text, m_font, color) : TextLayout(String::empty(), m_font, color);
    layout.setWidth(width);
    layout.setAlignment(m_alignment);
    layout.setLineBreakMode(LineBreakMode::WordWrap);
    return layout;
}

Size TooltipView::textSize(double width) const
{
    return makeLayout(width).size();
}

void TooltipView::setAttributedText(RefPtr<AttributedString> text)
{
    m_text = std::move(text);
    if (isShown())
        place();
    setNeedsDisplay();
}

void TooltipView::show(RefPtr<AttributedString> text, Direction direction, double maximumWidth, View& container, Rect from, double duration)
{
    m_text = std::move(text);
    m_direction = direction;
    m_maximumWidth = maximumWidth;
    m_from = from;
    if (superview().get() != &container)
        container.addSubview(RefPtr<View>(this));
    else
        container.bringSubviewToFront(*this);
    place();
    // A second show() must not inherit the first one's deadline, so the old timer goes even when
    // the new duration is 0.
    m_dismissTimer.invalidate();
    if (duration > 0) {
        // The timer holds the tip weakly, so a pending timeout does not keep it alive.
        WeakPtr<TooltipView> weak(this);
        m_dismissTimer = RunLoop::main().scheduleTimer(std::chrono::duration<double>(duration), false, [weak] {
            if (RefPtr<TooltipView> tip = weak.strongRef())
                tip->hide();
        });
    }
    setNeedsDisplay();
}

void TooltipView::place()
{
    RefPtr<View> container = superview();
    if (!container)
        return;
    Rect area = container->bounds();
    double horizontalInsets = m_edgeInsets.left + m_edgeInsets.right;
    // With the default margins and a maximum of 200 in a 320 wide container, the text gets
    // min(200, 304) - 16 = 184. The outer max stops a narrow container from giving a negative
    // width.
    double available = std::max(0.0, std::min(m_maximumWidth, area.size.width - 2 * m_edgeMargin) - horizontalInsets);
    Size text = textSize(available);
    Size bubble { std::min(text.width, available) + horizontalInsets, text.height + m_edgeInsets.top + m_edgeInsets.bottom };
    double centre = m_from.origin.x + m_from.size.width / 2;
    double minX = area.origin.x + m_edgeMargin;
    double maxX = std::max(minX, area.origin.x + area.size.width - m_edgeMargin - bubble.width);
    double x = std::clamp(centre - bubble.width / 2, minX, maxX);
    double y = m_direction == Direction::Up ? m_from.origin.y - arrowHeight - bubble.height
                                            : m_from.origin.y + m_from.size.height + arrowHeight;
    // The frame takes in the arrow as well as the bubble: for Down it starts at the target's
    // bottom edge, for Up it ends at the target's top.
    setFrame({ { x, y - (m_direction == Direction::Down ? arrowHeight : 0) }, { bubble.width, bubble.height + arrowHeight } });
    // Keeps the arrow's base off the rounded corners. A 100 wide bubble held at x 212 for a target
    // centred at 300 would want 88, but gets 100 - 6 - 8 = 86.
    m_arrowX = std::clamp(centre - x, cornerRadius + arrowHeight, std::max(cornerRadius + arrowHeight, bubble.width - cornerRadius - arrowHeight));
}

void TooltipView::hide()
{
    m_dismissTimer.invalidate();
    // A tip already gone returns here, so a second hide() does not run dismissHandler again.
    if (!isShown())
        return;
    // Leaving the superview can drop the last reference, and dismissHandler is still read
    // afterwards.
    RefPtr<TooltipView> protect(this);
    removeFromSuperview();
    if (dismissHandler)
        dismissHandler();
}

void TooltipView::touchesEnded(const Touch&)
{
    RefPtr<TooltipView> protect(this);
    if (m_dismissesOnTap)
        hide();
    if (tapHandler)
        tapHandler();
}

String TooltipView::accessibilityLabel() const
{
    String label = View::accessibilityLabel();
    return label.isNull() && m_text ? m_text->string() : label;
}

void TooltipView::drawRect(GraphicsContext& context, Rect)
{
    Rect all = bounds();
    double bubbleTop = m_direction == Direction::Down ? arrowHeight : 0;
    Rect bubble { { 0, bubbleTop }, { all.size.width, all.size.height - arrowHeight } };
    RefPtr<Color> fill = m_bubbleColor ? m_bubbleColor : SystemColors::secondarySystemBackground(Appearance::currentInterfaceStyle());
    context.setFillColor(*fill);
    context.fillRoundedRect(bubble, cornerRadius);
    context.beginPath();
    if (m_direction == Direction::Up) {
        double base = bubble.size.height;
        context.moveTo({ m_arrowX - arrowHeight, base });
        context.lineTo({ m_arrowX, base + arrowHeight });
        context.lineTo({ m_arrowX + arrowHeight, base });
    } else {
        context.moveTo({ m_arrowX - arrowHeight, arrowHeight });
        context.lineTo({ m_arrowX, 0 });
        context.lineTo({ m_arrowX + arrowHeight, arrowHeight });
    }
    context.closePath();
    context.fillPath();
    double width = std::max(0.0, bubble.size.width - m_edgeInsets.left - m_edgeInsets.right);
    TextLayout layout = makeLayout(width);
    context.drawText(layout, { m_edgeInsets.left, bubble.origin.y + m_edgeInsets.top });
}

} // namespace Orvex
