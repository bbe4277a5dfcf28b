/*
 * Paints one colour tile of a grid cell, and asks for a redraw whenever the colour or the
 * selection changes, since drawRect reads both.
 */
#include "reminders/KPCalendarEditorColorCell.h"

#include "image/GraphicsContext.h"
#include "runtime/ClassBuilder.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPCalendarEditorColorCell)

void KPCalendarEditorColorCell::setColor(RefPtr<Color> color)
{
    m_color = std::move(color);
    setNeedsDisplay();
}

void KPCalendarEditorColorCell::setSelected(bool selected)
{
    CollectionViewCell::setSelected(selected);
    setNeedsDisplay();
}

void KPCalendarEditorColorCell::drawRect(GraphicsContext& context, Rect)
{
    if (!m_color)
        return;
    Rect box = bounds();
    auto centred = [&](double side) {
        return Rect { { box.origin.x + (box.size.width - side) / 2, box.origin.y + (box.size.height - side) / 2 }, { side, side } };
    };
    if (!isSelected()) {
        context.setFillColor(*m_color);
        context.fillRoundedRect(centred(44), 10.2);
        return;
    }
    // The 2 point line runs along the edge of the 44 point square, so it covers 21 to 23 points
    // from the centre. The inner tile ends at 20, which leaves a 1 point gap.
    context.setStrokeColor(*m_color);
    context.setLineWidth(2);
    context.addRoundedRect(centred(44), 10.2);
    context.strokePath();
    context.setFillColor(*m_color);
    context.fillRoundedRect(centred(40), 9.3);
}
