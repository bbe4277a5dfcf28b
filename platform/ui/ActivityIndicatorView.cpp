/*
 * Draws a spinner as twelve fixed spokes and ties its visibility to whether it is animating.
 * Starting, stopping and changing the hiding flag all go through updateHidden, which reads both
 * fields. drawRect works out the centre, radius and line width and hands them to drawSpokes, which
 * is static and keeps no state of its own.
 */
#include "ui/ActivityIndicatorView.h"

#include "image/GraphicsContext.h"
#include "runtime/ClassBuilder.h"
#include <algorithm>
#include <cmath>
#include <numbers>

namespace Orvex {

ORVEX_DEFINE_CLASS_NAMED(ActivityIndicatorView, "UIActivityIndicatorView")

ActivityIndicatorView::ActivityIndicatorView(int64_t style)
    : m_style(style)
    , m_color(Color::create(0.56, 0.56, 0.58, 1))
{
    setOpaque(false);
    // A new view starts hidden, because the hiding flag defaults to true and nothing is animating
    // yet.
    updateHidden();
}

void ActivityIndicatorView::startAnimating()
{
    m_isAnimating = true;
    updateHidden();
    setNeedsDisplay();
}

void ActivityIndicatorView::stopAnimating()
{
    m_isAnimating = false;
    updateHidden();
}

void ActivityIndicatorView::setHidesWhenStopped(bool hides)
{
    m_hidesWhenStopped = hides;
    updateHidden();
}

void ActivityIndicatorView::setColor(RefPtr<Color> color)
{
    m_color = std::move(color);
    setNeedsDisplay();
}

void ActivityIndicatorView::updateHidden()
{
    if (m_hidesWhenStopped)
        setHidden(!m_isAnimating);
}

void ActivityIndicatorView::drawSpokes(GraphicsContext& context, Point centre, double radius, double lineWidth, const Color& color)
{
    context.setLineWidth(lineWidth);
    for (int spoke = 0; spoke < 12; ++spoke) {
        double angle = spoke * std::numbers::pi / 6;
        // Opacity climbs in twelfths of the colour's own alpha: spoke 0 gets 1/12 of it, spoke 11
        // all of it.
        context.setStrokeColor(*Color::create(color.red(), color.green(), color.blue(), color.alpha() * (spoke + 1) / 12));
        context.beginPath();
        context.moveTo({ centre.x + std::cos(angle) * radius / 2, centre.y + std::sin(angle) * radius / 2 });
        context.lineTo({ centre.x + std::cos(angle) * radius, centre.y + std::sin(angle) * radius });
        context.strokePath();
    }
}

void ActivityIndicatorView::drawRect(GraphicsContext& context, Rect)
{
    Rect area = bounds();
    // A 20 by 20 view gives radius 9 and line width 1.8; below radius 7.5 the 1.5 minimum width
    // applies.
    double radius = std::min(area.size.width, area.size.height) / 2 - 1;
    if (radius <= 0 || !m_color)
        return;
    drawSpokes(context, { area.origin.x + area.size.width / 2, area.origin.y + area.size.height / 2 }, radius, std::max(1.5, radius / 5), *m_color);
}

} // namespace Orvex
