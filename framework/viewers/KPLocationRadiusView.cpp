/*
 * Draws a filled, outlined circle in one colour, clear around it and deaf to touches, so the map
 * below still shows and can be dragged.
 */
#include "viewers/KPLocationRadiusView.h"

#include "image/GraphicsContext.h"
#include "runtime/ClassBuilder.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPLocationRadiusView)

KPLocationRadiusView::KPLocationRadiusView()
{
    setOpaque(false);
    setUserInteractionEnabled(false);
    m_foregroundColor = Color::create(0, 0.48, 1);
}

void KPLocationRadiusView::setForegroundColor(RefPtr<Color> color)
{
    m_foregroundColor = std::move(color);
    setNeedsDisplay();
}

void KPLocationRadiusView::drawRect(GraphicsContext& context, Rect rect)
{
    // With a null colour nothing is drawn, which also protects the dereferences below.
    if (!m_foregroundColor)
        return;
    // Four points less than the height: a 200-point view gets a 196-point circle, leaving room for
    // the stroke.
    double diameter = rect.size.height - 4;
    Rect circle { { rect.origin.x + 2 + (rect.size.width - rect.size.height - 4) / 2, 2 }, { diameter, diameter } };
    context.setFillColor(*Color::create(m_foregroundColor->red(), m_foregroundColor->green(), m_foregroundColor->blue(), 0.1));
    context.addEllipse(circle);
    context.fillPath();
    context.setStrokeColor(*m_foregroundColor);
    context.setLineWidth(1);
    context.addEllipse(circle);
    context.strokePath();
}
