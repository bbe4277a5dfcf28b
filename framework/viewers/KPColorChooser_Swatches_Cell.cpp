/*
 * Draws a swatch cell from two pieces of state, the stored colour and the inherited selected flag.
 * A change to either asks for a redraw, and drawRect reads both afresh, so no drawing state is
 * kept between passes.
 */
#include "viewers/KPColorChooser_Swatches_Cell.h"

#include "image/GraphicsContext.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Color.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPColorChooser_Swatches_Cell)

void KPColorChooser_Swatches_Cell::setColor(RefPtr<Color> color)
{
    m_color = std::move(color);
    setNeedsDisplay();
}

void KPColorChooser_Swatches_Cell::setSelected(bool selected)
{
    CollectionViewCell::setSelected(selected);
    setNeedsDisplay();
}

// Clearing goes through setColor, so the previous colour is dropped and a redraw is requested
// before the cell serves another item.
void KPColorChooser_Swatches_Cell::prepareForReuse()
{
    CollectionViewCell::prepareForReuse();
    setColor(nullptr);
}

void KPColorChooser_Swatches_Cell::drawRect(GraphicsContext& context, Rect)
{
    Rect area = bounds();
    double w = area.size.width;
    double h = area.size.height;
    auto grey = Color::create(0.6, 0.6, 0.6);
    if (isSelected()) {
        context.setStrokeColor(*grey);
        context.setLineWidth(1);
        context.addRoundedRect({ { 1, 1 }, { w - 2, h - 2 } }, 6);
        context.strokePath();
    }
    // In a 40 by 40 cell the outline runs from 1 to 39 and the swatch from 3 to 37, which leaves a
    // gap between them.
    Rect swatch { { 3, 3 }, { w - 6, h - 6 } };
    // A cell without a colour stops here, after its selection outline.
    if (!m_color)
        return;
    if (m_color->alpha() != 0) {
        context.setFillColor(*m_color);
        context.addRoundedRect(swatch, 5);
        context.fillPath();
        return;
    }
    context.setFillColor(*Color::create(1, 1, 1));
    context.addRoundedRect(swatch, 5);
    context.fillPath();
    context.setStrokeColor(*Color::create(0.8, 0.8, 0.8));
    context.setLineWidth(0.5);
    context.addRoundedRect(swatch, 5);
    // The diagonals join the rounded square in the same path, so one stroke draws the border and
    // the cross.
    context.moveTo({ 3, 3 });
    context.lineTo({ w - 3, h - 3 });
    context.moveTo({ w - 3, 3 });
    context.lineTo({ 3, h - 3 });
    context.strokePath();
}
