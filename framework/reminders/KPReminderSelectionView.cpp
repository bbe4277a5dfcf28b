/*
 * Draws the check circle of a reminder row from three inputs: the selected flag, the tint colour
 * and the foreground colour. The setters store a value and ask for a redraw, and the drawing
 * itself is left to KPToggleAccessoryView.
 */
#include "reminders/KPReminderSelectionView.h"

#include "chat/KPToggleAccessoryView.h"
#include "image/GraphicsContext.h"
#include "runtime/ClassBuilder.h"
#include "ui/SystemColors.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPReminderSelectionView)

KPReminderSelectionView::KPReminderSelectionView()
    : View(Rect { {}, { side, side } })
    , m_foregroundColor(SystemColors::white())
{
    // With no background of its own the view lets the row show around the circle.
    setOpaque(false);
    setBackgroundColor(nullptr);
}

KPReminderSelectionView::~KPReminderSelectionView() = default;

void KPReminderSelectionView::setSelected(bool selected)
{
    m_selected = selected;
    setNeedsDisplay();
}

void KPReminderSelectionView::setForegroundColor(RefPtr<Color> color)
{
    m_foregroundColor = std::move(color);
    setNeedsDisplay();
}

void KPReminderSelectionView::drawRect(GraphicsContext& context, Rect)
{
    // Either colour may be null here, so each has a system colour to fall back on.
    RefPtr<Color> tint = tintColor();
    KPToggleAccessoryView::drawCheckCircle(context, m_selected, tint ? *tint : *SystemColors::systemBlue(),
        m_foregroundColor ? *m_foregroundColor : *SystemColors::white());
}
