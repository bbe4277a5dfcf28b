#include "reminders/KPReminderSelectionView.h"

#include "image/GraphicsContext.h"
#include "runtime/ClassBuilder.h"
#include "ui/SystemColors.h"
#include <numbers>

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPReminderSelectionView)

KPReminderSelectionView::KPReminderSelectionView()
    : View(Rect { {}, { side, side } })
    , m_foregroundColor(SystemColors::white())
{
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
    RefPtr<Color> tint = tintColor();
    if (!tint)
        tint = SystemColors::systemBlue();
    context.saveState();
    context.beginPath();
    context.addEllipse({ { 1, 1 }, { 22, 22 } });
    if (m_selected) {
        context.setFillColor(*tint);
        context.fillPath();
    } else {
        context.setStrokeColor(*tint);
        context.setLineWidth(1);
        context.strokePath();
    }
    if (m_selected && m_foregroundColor) {
        context.translate(9.61, 6.28);
        context.rotateBy(-std::numbers::pi / 4);
        context.beginPath();
        context.moveTo({ 4.01, 7.15 });
        context.lineTo({ -6.6, 7.15 });
        context.lineTo({ -6.6, 2.2 });
        context.setLineWidth(2);
        context.setStrokeColor(*m_foregroundColor);
        context.strokePath();
    }
    context.restoreState();
}
