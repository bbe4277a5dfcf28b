/*
 * Draws a dashed one-point outline along the view's edge and lets touches through to the content
 * below.
 */
#include "glance/KPGlanceBorderView.h"

#include "glance/KPGlanceLayout.h"
#include "image/GraphicsContext.h"
#include "runtime/ClassBuilder.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPGlanceBorderView)

KPGlanceBorderView::KPGlanceBorderView()
{
    setOpaque(false);
    setUserInteractionEnabled(false);
}

void KPGlanceBorderView::drawRect(GraphicsContext& context, Rect)
{
    context.setStrokeColor(*Color::create(0, 0, 1, 0.75));
    context.setLineWidth(1);
    context.setLineDash({ 1, 1 });
    context.beginPath();
    // A stroke is centred on its path, so half a point of inset keeps the whole line inside the
    // bounds.
    context.addRect(KPGlanceLayout::insetRect({ {}, bounds().size }, 0.5));
    context.strokePath();
}
