/*
 * Packs items of different block sizes into a grid and remembers their frames. `prepareLayout`
 * does the whole computation, section after section on one shared grid, and the two attribute
 * queries only read the frames it stored. Changing the delegate or the block size invalidates the
 * layout, since either can move every item.
 */
#include "ui/QuiltLayout.h"

#include "runtime/ClassBuilder.h"
#include "ui/CollectionView.h"
#include <algorithm>
#include <cmath>

namespace Orvex {

ORVEX_DEFINE_CLASS(QuiltLayout)

QuiltLayout::QuiltLayout() = default;
QuiltLayout::~QuiltLayout() = default;

void QuiltLayout::setDelegate(QuiltLayoutDelegate* delegate)
{
    m_delegate = delegate;
    invalidateLayout();
}

void QuiltLayout::setBlockPixels(Size size)
{
    m_blockPixels = size;
    invalidateLayout();
}

void QuiltLayout::prepareLayout()
{
    // Old results go first, so that a missing view or an empty block size leaves no frames and no
    // content size.
    m_frames.clear();
    m_contentSize = {};
    RefPtr<CollectionView> view = collectionView();
    if (!view || m_blockPixels.width <= 0 || m_blockPixels.height <= 0)
        return;
    // Partial blocks are dropped: 320 points with 100-point blocks give 3 columns. A view narrower
    // than one block still gets one.
    size_t columns = std::max<size_t>(1, static_cast<size_t>(view->bounds().size.width / m_blockPixels.width));
    // Rows of taken blocks; rows above `firstOpen` are full.
    std::vector<std::vector<bool>> taken;
    size_t firstOpen = 0;
    auto isFree = [&](size_t row, size_t column, size_t width, size_t height) {
        // Rows not yet in `taken` count as free, so the search ends at the first new row at the
        // latest. The caller keeps `column + width` within the grid.
        for (size_t r = row; r < row + height && r < taken.size(); ++r) {
            for (size_t c = column; c < column + width; ++c) {
                if (taken[r][c])
                    return false;
            }
        }
        return true;
    };
    for (size_t section = 0; section < view->numberOfSections(); ++section) {
        size_t count = view->numberOfItemsInSection(section);
        std::vector<Rect> frames(count);
        for (size_t item = 0; item < count; ++item) {
            Size blocks = m_delegate ? m_delegate->blockSizeForItemAtIndexPath(*view, *this, { section, item })
                                     : Size { 1, 1 };
            // Fractions are cut off and sizes below one become one: 2.7 blocks wide counts as 2,
            // 0.5 as 1.
            size_t width = std::clamp<size_t>(static_cast<size_t>(std::max(1.0, blocks.width)), 1, columns);
            size_t height = static_cast<size_t>(std::max(1.0, blocks.height));
            // The search restarts at the first row with a gap, so a later item can fill a hole.
            // With 3 columns, items 2, 2 and 1 wide and one row high land at row 0, row 1 and then
            // row 0, column 2.
            size_t row = firstOpen;
            size_t column = 0;
            for (;; ++row) {
                column = 0;
                while (column + width <= columns && !isFree(row, column, width, height))
                    ++column;
                if (column + width <= columns)
                    break;
            }
            if (taken.size() < row + height)
                taken.resize(row + height, std::vector<bool>(columns, false));
            for (size_t r = row; r < row + height; ++r)
                std::fill_n(taken[r].begin() + static_cast<std::ptrdiff_t>(column), width, true);
            while (firstOpen < taken.size()
                && std::all_of(taken[firstOpen].begin(), taken[firstOpen].end(), [](bool each) { return each; }))
                ++firstOpen;
            frames[item] = { { static_cast<double>(column) * m_blockPixels.width,
                                 static_cast<double>(row) * m_blockPixels.height },
                { static_cast<double>(width) * m_blockPixels.width, static_cast<double>(height) * m_blockPixels.height } };
        }
        // An empty section still adds its empty list, which keeps the index in `m_frames` equal to
        // the section number.
        m_frames.push_back(std::move(frames));
    }
    m_contentSize = { view->bounds().size.width, static_cast<double>(taken.size()) * m_blockPixels.height };
}

std::vector<CollectionViewLayoutAttributes> QuiltLayout::layoutAttributesForElementsInRect(Rect rect) const
{
    return attributesInRect(m_frames, rect);
}

std::optional<CollectionViewLayoutAttributes> QuiltLayout::layoutAttributesForItemAtIndexPath(IndexPath path) const
{
    return attributesOfItem(m_frames, path);
}

} // namespace Orvex
