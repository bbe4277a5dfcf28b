/*
 * Draws one dot a page, centred as a row, and steps a page at a time on taps. The count and the
 * current page are kept in step: both setters and tapped clamp the page to the existing ones, and
 * to 0 when there are none. Drawing and tapping work out dot positions by the same formula, so a
 * change to one needs the other.
 */
#include "ui/PageControl.h"

#include "image/GraphicsContext.h"
#include "runtime/ClassBuilder.h"
#include <algorithm>

namespace Orvex {

ORVEX_DEFINE_CLASS_NAMED(PageControl, "UIPageControl",
    b.property<&PageControl::numberOfPages, &PageControl::setNumberOfPages>("numberOfPages");
    b.property<&PageControl::currentPage, &PageControl::setCurrentPage>("currentPage"))

namespace {

constexpr double dotSide = 7;
constexpr double dotPitch = 16;

} // namespace

PageControl::PageControl()
    : Control(Rect { {}, { 0, 26 } })
    , m_indicatorColor(Color::create(1, 1, 1, 0.2))
    , m_currentIndicatorColor(Color::create(1, 1, 1, 0.8))
{
}

void PageControl::setNumberOfPages(int32_t pages)
{
    m_numberOfPages = std::max(pages, 0);
    // The inner max keeps the upper bound from falling to -1 without pages, since clamp needs its
    // bounds in order.
    m_currentPage = std::clamp(m_currentPage, 0, std::max(m_numberOfPages - 1, 0));
    setNeedsDisplay();
}

void PageControl::setCurrentPage(int32_t page)
{
    m_currentPage = std::clamp(page, 0, std::max(m_numberOfPages - 1, 0));
    setNeedsDisplay();
}

void PageControl::setPageIndicatorTintColor(RefPtr<Color> color)
{
    m_indicatorColor = std::move(color);
    setNeedsDisplay();
}

void PageControl::setCurrentPageIndicatorTintColor(RefPtr<Color> color)
{
    m_currentIndicatorColor = std::move(color);
    setNeedsDisplay();
}

Size PageControl::sizeThatFits(Size) const
{
    return { m_numberOfPages * dotPitch, 26 };
}

void PageControl::tapped(Point point)
{
    double middle = bounds().size.width / 2;
    // On a width of 100 with three pages and page 0 current, the dot is at 50 - 16 = 34, so a tap
    // at 40 goes to page 1. A tap exactly on its centre also goes on.
    double current = middle + (m_currentPage - (m_numberOfPages - 1) / 2.0) * dotPitch;
    int32_t next = std::clamp(m_currentPage + (point.x < current ? -1 : 1), 0, std::max(m_numberOfPages - 1, 0));
    // At either end the clamp gives the same page back, and nothing is reported.
    if (next == m_currentPage)
        return;
    m_currentPage = next;
    setNeedsDisplay();
    sendActionsForControlEvents(ControlEvent::ValueChanged);
}

void PageControl::drawRect(GraphicsContext& context, Rect rect)
{
    double middleX = rect.origin.x + rect.size.width / 2;
    double middleY = rect.origin.y + rect.size.height / 2;
    for (int32_t page = 0; page < m_numberOfPages; ++page) {
        const auto& color = page == m_currentPage ? m_currentIndicatorColor : m_indicatorColor;
        // A null colour leaves its dots undrawn, while the others keep their places.
        if (!color)
            continue;
        // Three dots lie at -16, 0 and 16 from the middle, four at -24, -8, 8 and 24.
        double x = middleX + (page - (m_numberOfPages - 1) / 2.0) * dotPitch;
        context.setFillColor(*color);
        context.beginPath();
        context.addEllipse({ { x - dotSide / 2, middleY - dotSide / 2 }, { dotSide, dotSide } });
        context.fillPath();
    }
}

} // namespace Orvex
