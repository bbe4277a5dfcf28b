/*
 * Draws a label on a rounded, outlined shape, and redraws when the fill colour changes.
 */
#include "glance/KPGlanceBadge.h"

#include "glance/KPGlanceLayout.h"
#include "image/GraphicsContext.h"
#include "runtime/ClassBuilder.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPGlanceBadge)

KPGlanceBadge::KPGlanceBadge()
{
    setOpaque(false);
    setClipsToBounds(true);
    setFont(Font::named("System", 14));
    setTextAlignment(TextAlignment::Center);
}

void KPGlanceBadge::setFillColor(RefPtr<Color> color)
{
    m_fillColor = std::move(color);
    setNeedsDisplay();
}

void KPGlanceBadge::drawRect(GraphicsContext& context, Rect rect)
{
    // Half of the outline's width falls outside its path; the inset leaves room for it within the
    // clipped bounds.
    Rect shape = KPGlanceLayout::insetRect({ {}, bounds().size }, 2);
    if (m_fillColor) {
        context.setFillColor(*m_fillColor);
        context.fillRoundedRect(shape, 3);
    }
    context.setStrokeColor(*textColor());
    context.setLineWidth(1);
    context.beginPath();
    context.addRoundedRect(shape, 3);
    context.strokePath();
    // The text comes last, or the fill would cover it.
    Label::drawRect(context, rect);
}
