/*
 * Strokes a thin grey line across the bar's bottom edge, taking its position from the current
 * bounds at each drawing.
 */
#include "engine/KPTaskPrompt_TopToolbar.h"

#include "runtime/ClassBuilder.h"

#include "image/GraphicsContext.h"
#include "runtime/Color.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPTaskPrompt_TopToolbar)

void KPTaskPrompt_TopToolbar::drawRect(GraphicsContext& context, Rect)
{
    Size size = bounds().size;
    context.setStrokeColor(*Color::create(0.67, 0.67, 0.67));
    context.setLineWidth(0.5);
    context.beginPath();
    context.moveTo({ 0, size.height });
    context.lineTo({ size.width, size.height });
    context.strokePath();
}
