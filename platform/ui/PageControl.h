#pragma once

#include "runtime/Color.h"
#include "ui/Control.h"

namespace Orvex {

// A row of dots, one a page, the current one stronger ("UIPageControl"). A tap left of the current dot
// goes a page back, right of it a page on, and reports ValueChanged.
class PageControl final : public Control {
    ORVEX_OBJECT(PageControl, Control)
public:
    PageControl();

    int32_t numberOfPages() const { return m_numberOfPages; }
    // Keeps the current page among the pages.
    void setNumberOfPages(int32_t);
    int32_t currentPage() const { return m_currentPage; }
    // Kept within the pages; reports nothing (the owner set it).
    void setCurrentPage(int32_t);
    RefPtr<Color> pageIndicatorTintColor() const { return m_indicatorColor; }
    void setPageIndicatorTintColor(RefPtr<Color>);
    RefPtr<Color> currentPageIndicatorTintColor() const { return m_currentIndicatorColor; }
    void setCurrentPageIndicatorTintColor(RefPtr<Color>);

    Size sizeThatFits(Size) const override;

protected:
    void tapped(Point) override;
    void drawRect(GraphicsContext&, Rect) override;

private:
    int32_t m_numberOfPages { 0 };
    int32_t m_currentPage { 0 };
    RefPtr<Color> m_indicatorColor;
    RefPtr<Color> m_currentIndicatorColor;
};

} // namespace Orvex
