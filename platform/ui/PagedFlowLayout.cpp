/*
 * Arranges a sideways-scrolling collection in pages whose items read row by row. The flow layout
 * beneath fills a column before starting the next, so each item borrows the place of another flow
 * item on the same page. The column and line counts, set or worked out from the frame, define the
 * page and thereby that mapping.
 */
#include "ui/PagedFlowLayout.h"

#include "runtime/ClassBuilder.h"
#include "ui/CollectionView.h"
#include <algorithm>
#include <cmath>

namespace Orvex {

ORVEX_DEFINE_CLASS(PagedFlowLayout)

PagedFlowLayout::PagedFlowLayout()
{
    setScrollDirection(ScrollDirection::Horizontal);
}

PagedFlowLayout::~PagedFlowLayout() = default;

Size PagedFlowLayout::frameSize() const
{
    RefPtr<CollectionView> view = collectionView();
    return view ? view->frame().size : Size {};
}

int64_t PagedFlowLayout::columns() const
{
    // -1 means to count what fits; any other value below 1 is taken as 1, which keeps the page
    // size used as a divisor above 0.
    if (m_columns != -1)
        return std::max<int64_t>(1, m_columns);
    double width = itemSize().width;
    // A frame 320 wide holds three items of 100; an item wider than the frame still gets one
    // column.
    return width > 0 ? std::max<int64_t>(1, static_cast<int64_t>(frameSize().width / width)) : 1;
}

int64_t PagedFlowLayout::lines() const
{
    if (m_lines != -1)
        return std::max<int64_t>(1, m_lines);
    double height = itemSize().height;
    return height > 0 ? std::max<int64_t>(1, static_cast<int64_t>(frameSize().height / height)) : 1;
}

std::optional<CollectionViewLayoutAttributes> PagedFlowLayout::layoutAttributesForItemAtIndexPath(IndexPath path) const
{
    auto item = static_cast<int64_t>(path.row);
    int64_t columns = this->columns();
    int64_t lines = this->lines();
    int64_t page = (item / (columns * lines)) * columns * lines;
    int64_t place = item - page;
    auto flowItem = static_cast<size_t>(page + lines * (place % columns) + place / columns);
    auto attributes = CollectionViewFlowLayout::layoutAttributesForItemAtIndexPath({ path.section, flowItem });
    // The flow answers for the borrowed item, so the caller's own path is put back.
    if (attributes)
        attributes->indexPath = path;
    return attributes;
}

std::vector<CollectionViewLayoutAttributes> PagedFlowLayout::layoutAttributesForElementsInRect(Rect rect) const
{
    double x = rect.origin.x;
    double width = rect.size.width;
    // An item's own place may be columns away from its flow place, so the search is widened: for x
    // 320 and width 320 it covers 0 to 960.
    double left = std::min(0.0, x - width / 2);
    auto attributes = CollectionViewFlowLayout::layoutAttributesForElementsInRect(
        { { left, rect.origin.y }, { x + 2 * width - left, rect.size.height } });
    std::vector<CollectionViewLayoutAttributes> placed;
    for (auto& each : attributes) {
        if (auto own = layoutAttributesForItemAtIndexPath(each.indexPath))
            placed.push_back(*own);
    }
    return placed;
}

Size PagedFlowLayout::collectionViewContentSize() const
{
    Size flow = CollectionViewFlowLayout::collectionViewContentSize();
    double width = frameSize().width;
    // Without a width there are no pages to round to, and the division below would be by zero.
    if (width <= 0)
        return flow;
    return { width * (std::floor(flow.width / width) + 1), flow.height };
}

} // namespace Orvex
