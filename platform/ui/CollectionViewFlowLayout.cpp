/*
 * Computes a frame for each item of the collection in one pass and answers the later queries from
 * the stored frames. `prepareLayout` must therefore run before the content size or attributes are
 * read, which the collection view sees to. The setters only store a value and invalidate, so the
 * frames stay old until the next preparation. One algorithm serves both scroll directions, with
 * `Axis` swapping the coordinates.
 */
#include "ui/CollectionViewFlowLayout.h"

#include "runtime/ClassBuilder.h"
#include "ui/CollectionView.h"
#include "ui/CollectionViewDelegate.h"
#include <algorithm>
#include <cmath>

namespace Orvex {

ORVEX_DEFINE_CLASS_NAMED(CollectionViewFlowLayout, "UICollectionViewFlowLayout")

namespace {

// The flow in the terms of a vertical one: "across" runs along a line, "along" from line to line.
struct Axis {
    bool horizontal;
    double across(Size size) const { return horizontal ? size.height : size.width; }
    double along(Size size) const { return horizontal ? size.width : size.height; }
    // Only the origin is swapped, never the size: across 10 and along 60 give the origin (10, 60)
    // in a vertical flow and (60, 10) in a horizontal one.
    Rect rect(double acrossOrigin, double alongOrigin, Size size) const
    {
        return horizontal ? Rect { { alongOrigin, acrossOrigin }, size } : Rect { { acrossOrigin, alongOrigin }, size };
    }
};

} // namespace

CollectionViewFlowLayout::CollectionViewFlowLayout() = default;
CollectionViewFlowLayout::~CollectionViewFlowLayout() = default;

void CollectionViewFlowLayout::setItemSize(Size size)
{
    m_itemSize = size;
    invalidateLayout();
}

void CollectionViewFlowLayout::setMinimumInteritemSpacing(double spacing)
{
    m_interitemSpacing = spacing;
    invalidateLayout();
}

void CollectionViewFlowLayout::setMinimumLineSpacing(double spacing)
{
    m_lineSpacing = spacing;
    invalidateLayout();
}

void CollectionViewFlowLayout::setSectionInset(EdgeInsets inset)
{
    m_sectionInset = inset;
    invalidateLayout();
}

void CollectionViewFlowLayout::setScrollDirection(ScrollDirection direction)
{
    m_scrollDirection = direction;
    invalidateLayout();
}

void CollectionViewFlowLayout::prepareLayout()
{
    // Cleared before the view is looked up, so a layout without a collection reports no items and
    // an empty content size.
    m_frames.clear();
    m_contentSize = {};
    RefPtr<CollectionView> view = collectionView();
    if (!view)
        return;
    Axis axis { m_scrollDirection == ScrollDirection::Horizontal };
    Size visible = view->bounds().size;
    EdgeInsets inset = m_sectionInset;
    double insetBefore = axis.horizontal ? inset.top : inset.left;
    double insetAfter = axis.horizontal ? inset.bottom : inset.right;
    double lineStart = axis.horizontal ? inset.left : inset.top;
    double lineEnd = axis.horizontal ? inset.right : inset.bottom;
    double available = axis.across(visible) - insetBefore - insetAfter;
    CollectionViewDelegate* delegate = view->delegate();
    double position = 0;
    for (size_t section = 0; section < view->numberOfSections(); ++section) {
        size_t count = view->numberOfItemsInSection(section);
        std::vector<Size> sizes(count, m_itemSize);
        if (delegate) {
            for (size_t item = 0; item < count; ++item) {
                // An item for which the delegate answers nothing keeps the layout's own size set
                // above.
                if (auto size = delegate->sizeForItemAtIndexPath(*view, *this, { section, item }))
                    sizes[item] = *size;
            }
        }
        std::vector<Rect> frames(count);
        position += lineStart;
        // Declared outside the loop over lines, so the last line reuses the spacing of the line
        // before it. A section with a single line keeps the minimum.
        double spacing = m_interitemSpacing;
        size_t first = 0;
        while (first < count) {
            // As many items as fit the line, at least one.
            double used = axis.across(sizes[first]);
            size_t end = first + 1;
            // With 320 available, items 50 wide and a spacing of 10, the line grows to 50, 110,
            // 170, 230 and 290; a sixth item would need 350, so five fit. The small tolerance
            // keeps rounding from pushing out an item that fits exactly.
            while (end < count && used + m_interitemSpacing + axis.across(sizes[end]) <= available + 1e-9)
                used += m_interitemSpacing + axis.across(sizes[end++]);
            size_t inLine = end - first;
            // The room left over is shared among the gaps: 10 + (320 - 290) / 4 = 17.5 in that
            // example. A lone item has no gap, and the test for it also avoids dividing by zero.
            if (end < count && inLine > 1)
                spacing = m_interitemSpacing + (available - used) / static_cast<double>(inLine - 1);
            double thickness = 0;
            for (size_t item = first; item < end; ++item)
                thickness = std::max(thickness, axis.along(sizes[item]));
            double across = insetBefore;
            for (size_t item = first; item < end; ++item) {
                // Items shorter than their line sit in its middle.
                double offset = (thickness - axis.along(sizes[item])) / 2;
                frames[item] = axis.rect(across, position + offset, sizes[item]);
                across += axis.across(sizes[item]) + spacing;
            }
            position += thickness;
            first = end;
            // Line spacing goes between lines only; after the last one comes the section's inset.
            if (first < count)
                position += m_lineSpacing;
        }
        // A section without items still takes up its two insets, and gets an empty list so that
        // section indexes stay aligned.
        position += lineEnd;
        m_frames.push_back(std::move(frames));
    }
    // Across the lines the content is as large as the visible area, so it extends only along the
    // scroll direction.
    m_contentSize = axis.horizontal ? Size { position, visible.height } : Size { visible.width, position };
}

Size CollectionViewFlowLayout::collectionViewContentSize() const
{
    return m_contentSize;
}

std::vector<CollectionViewLayoutAttributes> CollectionViewFlowLayout::layoutAttributesForElementsInRect(Rect rect) const
{
    return attributesInRect(m_frames, rect);
}

std::optional<CollectionViewLayoutAttributes> CollectionViewFlowLayout::layoutAttributesForItemAtIndexPath(IndexPath path) const
{
    return attributesOfItem(m_frames, path);
}

} // namespace Orvex
