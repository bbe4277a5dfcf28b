#include "ui/ScrollView.h"

#include "runtime/ClassBuilder.h"
#include <algorithm>
#include <cmath>

namespace Orvex {

ORVEX_DEFINE_CLASS_NAMED(ScrollView, "UIScrollView")

Point ScrollView::maximumContentOffset() const
{
    Size visible = bounds().size;
    return { std::max(-m_contentInset.left, m_contentSize.width + m_contentInset.right - visible.width),
        std::max(-m_contentInset.top, m_contentSize.height + m_contentInset.bottom - visible.height) };
}

void ScrollView::setContentOffset(Point offset)
{
    Point maximum = maximumContentOffset();
    offset = { std::clamp(offset.x, -m_contentInset.left, maximum.x),
        std::clamp(offset.y, -m_contentInset.top, maximum.y) };
    if (m_isPagingEnabled) {
        Size page = bounds().size;
        if (page.width > 0)
            offset.x = std::min(maximum.x, std::round(offset.x / page.width) * page.width);
        if (page.height > 0)
            offset.y = std::min(maximum.y, std::round(offset.y / page.height) * page.height);
    }
    if (offset == contentOffset())
        return;
    setBounds({ offset, bounds().size });
    setNeedsLayout();
    RefPtr<ScrollView> protect(this);
    didScroll();
    if (scrolled)
        scrolled(*this);
}

void ScrollView::scrollRectToVisible(Rect rect)
{
    Point offset = contentOffset();
    Size visible = bounds().size;
    if (rect.origin.y < offset.y)
        offset.y = rect.origin.y;
    else if (rect.origin.y + rect.size.height > offset.y + visible.height)
        offset.y = rect.origin.y + rect.size.height - visible.height;
    if (rect.origin.x < offset.x)
        offset.x = rect.origin.x;
    else if (rect.origin.x + rect.size.width > offset.x + visible.width)
        offset.x = rect.origin.x + rect.size.width - visible.width;
    setContentOffset(offset);
}

} // namespace Orvex
