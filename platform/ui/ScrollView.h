#pragma once

#include "ui/View.h"
#include <functional>

namespace Orvex {

// A view whose content is larger than itself ("UIScrollView"): the content offset is the origin of
// its bounds, kept between zero and the content size less the visible size (plus the insets).
// `scrolled` is told after every change of the offset.
class ScrollView : public View {
    ORVEX_OBJECT(ScrollView, View)
public:
    ScrollView() = default;
    explicit ScrollView(Rect frame) : View(frame) { }

    Size contentSize() const { return m_contentSize; }
    void setContentSize(Size size) { m_contentSize = size; }
    EdgeInsets contentInset() const { return m_contentInset; }
    void setContentInset(EdgeInsets inset) { m_contentInset = inset; }
    Point contentOffset() const { return bounds().origin; }
    // Clamped to the scrollable range.
    void setContentOffset(Point);
    Point maximumContentOffset() const;
    bool isPagingEnabled() const { return m_isPagingEnabled; }
    void setPagingEnabled(bool enabled) { m_isPagingEnabled = enabled; }
    // Scrolls the least so that the rectangle (in content coordinates) is visible.
    void scrollRectToVisible(Rect);

    std::function<void(ScrollView&)> scrolled;

protected:
    virtual void didScroll() { }

private:
    Size m_contentSize;
    EdgeInsets m_contentInset;
    bool m_isPagingEnabled { false };
};

} // namespace Orvex
