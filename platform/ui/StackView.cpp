/*
 * Lays out the arranged views as one column and measures that column. Measuring and layout walk
 * the same list in order, skip hidden views and take each height from heightOf, so the reported
 * height and the frames agree for a given width. Changes to the list, the spacing or a minimum
 * height only mark layout as needed.
 */
#include "ui/StackView.h"

#include "runtime/ClassBuilder.h"
#include <algorithm>
#include <cmath>

namespace Orvex {

ORVEX_DEFINE_CLASS_NAMED(StackView, "UIStackView")

StackView::StackView() = default;
StackView::~StackView() = default;

void StackView::setSpacing(double spacing)
{
    m_spacing = spacing;
    setNeedsLayout();
}

void StackView::addArrangedSubview(RefPtr<View> view)
{
    insertArrangedSubview(std::move(view), m_arranged.size());
}

void StackView::insertArrangedSubview(RefPtr<View> view, size_t index)
{
    if (!view)
        return;
    // Taking the view out first keeps it from being listed twice; the index then counts positions
    // in the list without it.
    std::erase(m_arranged, view);
    m_arranged.insert(m_arranged.begin() + static_cast<std::ptrdiff_t>(std::min(index, m_arranged.size())), view);
    if (view->superview().get() != this)
        addSubview(view);
    setNeedsLayout();
}

void StackView::removeArrangedSubview(const View& view)
{
    std::erase_if(m_arranged, [&](const RefPtr<View>& arranged) { return arranged.get() == &view; });
    // Minimum heights are keyed by raw address, so the entry must go too, or a later view at that
    // address could inherit it.
    std::erase_if(m_minimumHeights, [&](const auto& entry) { return entry.first == &view; });
    setNeedsLayout();
}

double StackView::minimumHeightOfArrangedSubview(const View& view) const
{
    auto found = std::find_if(m_minimumHeights.begin(), m_minimumHeights.end(), [&](const auto& entry) { return entry.first == &view; });
    return found == m_minimumHeights.end() ? 0 : found->second;
}

void StackView::setMinimumHeightOfArrangedSubview(const View& view, double height)
{
    std::erase_if(m_minimumHeights, [&](const auto& entry) { return entry.first == &view; });
    // Zero or less just leaves the entry erased, which reads back as 0.
    if (height > 0)
        m_minimumHeights.emplace_back(&view, height);
    setNeedsLayout();
}

double StackView::heightOf(const View& view, double width) const
{
    // A fitted height of 20.3 becomes 21; with a minimum of 44 the result is 44.
    double fitted = std::ceil(view.sizeThatFits({ width, 10000 }).height);
    return std::max(fitted, minimumHeightOfArrangedSubview(view));
}

Size StackView::sizeThatFits(Size size) const
{
    double height = 0;
    bool first = true;
    for (const RefPtr<View>& view : m_arranged) {
        if (view->isHidden())
            continue;
        // The gap goes before each shown view but the first: heights 20 and 30 with spacing 8 give
        // 58.
        if (!first)
            height += m_spacing;
        first = false;
        height += heightOf(*view, size.width);
    }
    return { size.width, height };
}

Size StackView::intrinsicContentSize() const
{
    return { noIntrinsicMetric, sizeThatFits({ bounds().size.width, 10000 }).height };
}

void StackView::layoutSubviews()
{
    double width = bounds().size.width;
    double y = 0;
    bool first = true;
    for (const RefPtr<View>& view : m_arranged) {
        if (view->isHidden())
            continue;
        if (!first)
            y += m_spacing;
        first = false;
        double height = heightOf(*view, width);
        view->setFrame({ { 0, y }, { width, height } });
        y += height;
    }
}

} // namespace Orvex
