/*
 * Paints the decoration behind a tile in its own content. Each setter stores its value and asks
 * for a redraw, and drawRect turns the stored colour, style and glance flag into a single fill or
 * stroke.
 */
#include "launcher/KPActionCellViewV2_Background.h"

#include "image/GraphicsContext.h"
#include "runtime/ClassBuilder.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPActionCellViewV2_Background)

KPActionCellViewV2_Background::KPActionCellViewV2_Background()
    : m_color(Color::create(1, 1, 0, 0.5))
{
    setClipsToBounds(true);
    setOpaque(false);
}

void KPActionCellViewV2_Background::setColor(RefPtr<Color> color)
{
    m_color = std::move(color);
    setNeedsDisplay();
}

void KPActionCellViewV2_Background::setActionDecorationStyle(int64_t style)
{
    m_style = style;
    setNeedsDisplay();
}

void KPActionCellViewV2_Background::setShownForGlance(bool value)
{
    m_shownForGlance = value;
    setNeedsDisplay();
}

void KPActionCellViewV2_Background::drawRect(GraphicsContext& context, Rect)
{
    if (!m_color || m_style == None)
        return;
    Rect whole { {}, bounds().size };
    // The shape sits one point inside the bounds, so 40 by 30 gives 38 by 28 at (1, 1). A line one
    // point wide, centred on that edge, then stays within the clipped bounds.
    Rect shape { { 1, 1 }, { whole.size.width - 2, whole.size.height - 2 } };
    switch (m_style) {
    case FilledForGlance:
        if (!m_shownForGlance)
            return;
        // Once the glance flag is set, this style draws exactly as its plain neighbour.
        [[fallthrough]];
    case Filled:
        context.setFillColor(*m_color);
        context.fillRoundedRect(shape, 3);
        break;
    case OutlinedForGlance:
        if (!m_shownForGlance)
            return;
        [[fallthrough]];
    case Outlined:
        context.setStrokeColor(*m_color);
        context.setLineWidth(1);
        context.beginPath();
        context.addRoundedRect(shape, 3);
        context.strokePath();
        break;
    case WholeFill:
        context.setFillColor(*m_color);
        context.fillRect(whole);
        break;
    default:
        break;
    }
}
