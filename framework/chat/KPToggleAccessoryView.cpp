/*
 * Draws the selection mark of a row as a circle with a tick. Both setters only store their value
 * and ask for a redraw; drawRect then hands the state to the static drawCheckCircle, which needs
 * no view.
 */
#include "chat/KPToggleAccessoryView.h"

#include "image/GraphicsContext.h"
#include "runtime/ClassBuilder.h"
#include "ui/SystemColors.h"
#include <cmath>

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPToggleAccessoryView)

KPToggleAccessoryView::KPToggleAccessoryView()
    : m_foregroundColor(SystemColors::white())
{
    setOpaque(false);
    setFrame({ {}, { 24, 24 } });
}

void KPToggleAccessoryView::setChecked(bool checked)
{
    m_checked = checked;
    setNeedsDisplay();
}

void KPToggleAccessoryView::setForegroundColor(RefPtr<Color> color)
{
    m_foregroundColor = std::move(color);
    setNeedsDisplay();
}

void KPToggleAccessoryView::drawRect(GraphicsContext& context, Rect)
{
    RefPtr<Color> tint = tintColor();
    // A null foreground colour falls back to white here, so setForegroundColor may be given null.
    drawCheckCircle(context, m_checked, *tint, m_foregroundColor ? *m_foregroundColor : *SystemColors::white());
}

void KPToggleAccessoryView::drawCheckCircle(GraphicsContext& context, bool checked, const Color& tint, const Color& foreground)
{
    Rect circle { { 1, 1 }, { 22, 22 } };
    context.beginPath();
    context.addEllipse(circle);
    if (checked) {
        context.setFillColor(tint);
        context.fillPath();
    } else {
        context.setStrokeColor(tint);
        context.setLineWidth(1);
        context.strokePath();
        // The unchecked mark is complete here; leaving before saveState keeps saves and restores
        // paired.
        return;
    }
    context.saveState();
    context.translate(9.61, 6.28);
    // The tick is an upright L turned by 45°: its corner (-6.6, 7.15) lands near (10, 16), its
    // ends near (17.5, 8.5) and (6.5, 12.5).
    context.rotateBy(-M_PI / 4);
    context.beginPath();
    context.moveTo({ 4.01, 7.15 });
    context.lineTo({ -6.6, 7.15 });
    context.lineTo({ -6.6, 2.2 });
    context.setStrokeColor(foreground);
    context.setLineWidth(2);
    context.setLineCap(LineCap::Round);
    context.setLineJoin(LineJoin::Round);
    context.strokePath();
    context.restoreState();
}
