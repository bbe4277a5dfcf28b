/*
 * Paints the square in drawRect and leaves the action's icon to a subview that starts hidden.
 * showsActionIcon decides between the two from the completed flag and the icon held by m_iconView.
 * setCompleted and setActionIcon both end in updateCompleted, which applies that answer to the
 * subview and asks for a redraw, so a new input to the choice must go through there too.
 */
#include "reminders/KPReminderCompletionView.h"

#include "image/GraphicsContext.h"
#include "launcher/KPActionIconView.h"
#include "model/KPActionIcon.h"
#include "runtime/ClassBuilder.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPReminderCompletionView)

namespace {

// Bounds 44 wide and a side of 34 give an offset of 5; bounds smaller than the side give a
// negative offset, so the square overhangs evenly.
Rect centredSquare(Rect bounds, double side)
{
    return { { bounds.origin.x + (bounds.size.width - side) / 2, bounds.origin.y + (bounds.size.height - side) / 2 }, { side, side } };
}

} // namespace

KPReminderCompletionView::KPReminderCompletionView()
    : m_iconView(make<KPActionIconView>())
{
    m_iconView->setHidden(true);
    addSubview(m_iconView);
    setOpaque(false);
    setBackgroundColor(nullptr);
}

KPReminderCompletionView::~KPReminderCompletionView() = default;

void KPReminderCompletionView::setColor(RefPtr<Color> color)
{
    // While the icon shows, drawRect paints nothing; the stored colour is used at the redraw that
    // brings the square back.
    m_color = std::move(color);
    if (!showsActionIcon())
        setNeedsDisplay();
}

void KPReminderCompletionView::setCompleted(bool completed, bool)
{
    if (completed == m_completed)
        return;
    m_completed = completed;
    updateCompleted();
}

void KPReminderCompletionView::setEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    setAlpha(enabled ? 1.0 : 0.5);
}

RefPtr<KPActionIcon> KPReminderCompletionView::actionIcon() const
{
    return m_iconView->actionIcon();
}

void KPReminderCompletionView::setActionIcon(RefPtr<KPActionIcon> icon)
{
    // Read before the move below, which leaves icon empty.
    bool glyph = icon && icon->type() == KPActionIconTypeGlyph;
    m_iconView->setActionIcon(std::move(icon));
    if (glyph)
        m_iconView->setImageScale(glyphScale);
    updateCompleted();
}

bool KPReminderCompletionView::showsActionIcon() const
{
    return !m_completed && m_iconView->actionIcon();
}

void KPReminderCompletionView::updateCompleted()
{
    m_iconView->setHidden(!showsActionIcon());
    setNeedsDisplay();
}

void KPReminderCompletionView::layoutSubviews()
{
    m_iconView->setFrame(centredSquare({ {}, bounds().size }, iconSide));
}

void KPReminderCompletionView::drawRect(GraphicsContext& context, Rect)
{
    if (showsActionIcon() || !m_color)
        return;
    Rect area { {}, bounds().size };
    context.setStrokeColor(*m_color);
    context.setLineWidth(2);
    context.beginPath();
    context.addRoundedRect(centredSquare(area, squareSide), squareRadius);
    context.strokePath();
    // The fill is inset from the outline's path by (34 - 22) / 2 = 6 points on each side.
    if (m_completed) {
        context.setFillColor(*m_color);
        context.fillRoundedRect(centredSquare(area, fillSide), fillRadius);
    }
}
