/*
 * Draws a rounded track over the full bounds and then a rounded fill whose width is the clamped
 * progress times the track's.
 */
#include "ui/ProgressView.h"

#include "image/GraphicsContext.h"
#include "runtime/ClassBuilder.h"
#include <algorithm>

namespace Orvex {

ORVEX_DEFINE_CLASS_NAMED(ProgressView, "UIProgressView")

void ProgressView::setProgress(float progress)
{
    m_progress = std::clamp(progress, 0.0f, 1.0f);
    setNeedsDisplay();
}

void ProgressView::drawRect(GraphicsContext& context, Rect)
{
    Rect track = bounds();
    double radius = track.size.height / 2;
    context.setFillColor(m_trackTintColor ? *m_trackTintColor : *Color::create(0.5, 0.5, 0.5, 0.3));
    context.fillRoundedRect(track, radius);
    Rect fill = track;
    fill.size.width *= m_progress;
    // At zero progress only the track is drawn. At 0.25 a 200-point track gets a 50-point fill.
    if (fill.size.width <= 0)
        return;
    context.setFillColor(m_progressTintColor ? *m_progressTintColor : *tintColor());
    context.fillRoundedRect(fill, radius);
}

} // namespace Orvex
