/*
 * Draws one colour as a rounded swatch, and nothing at all while no colour is set. setColor stores
 * the colour and asks for a redraw, and drawRect picks outline or fill.
 */
#include "forms/KPDynamicFormEditor_Color_ColorCell.h"

#include "image/GraphicsContext.h"
#include "runtime/ClassBuilder.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPDynamicFormEditor_Color_ColorCell)

void KPDynamicFormEditor_Color_ColorCell::setColor(RefPtr<Color> color)
{
    m_color = std::move(color);
    setNeedsDisplay();
}

void KPDynamicFormEditor_Color_ColorCell::drawRect(GraphicsContext& context, Rect)
{
    if (!m_color)
        return;
    Rect box = bounds();
    if (Value(m_color).isEqual(Value(Color::create(1, 1, 1)))) {
        context.setStrokeColor(*Color::create(2.0 / 3, 2.0 / 3, 2.0 / 3));
        context.setLineWidth(1);
        // The half-point inset keeps the 1-point line inside the bounds: in a box 44 wide its
        // centre runs from 0.5 to 43.5.
        context.addRoundedRect({ { box.origin.x + 0.5, box.origin.y + 0.5 }, { box.size.width - 1, box.size.height - 1 } }, 4);
        context.strokePath();
        return;
    }
    context.setFillColor(*m_color);
    context.fillRoundedRect(box, 4);
}
