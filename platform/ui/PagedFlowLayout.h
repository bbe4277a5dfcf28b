#pragma once

#include "ui/CollectionViewFlowLayout.h"

namespace Orvex {

// A horizontal flow layout shown a page at a time, whose items run row by row within each page where
// the flow fills each page column by column. A page has `columns` × `lines` items; −1 for either
// derives it from the collection's frame and the item size. The content is as wide as a whole number
// of pages.
class PagedFlowLayout : public CollectionViewFlowLayout {
    ORVEX_OBJECT(PagedFlowLayout, CollectionViewFlowLayout)
public:
    PagedFlowLayout();
    ~PagedFlowLayout() override;

    int64_t nbColumns() const { return m_columns; }
    void setNbColumns(int64_t columns) { m_columns = columns; }
    int64_t nbLines() const { return m_lines; }
    void setNbLines(int64_t lines) { m_lines = lines; }
    // The page's columns and lines in effect, at least one each.
    int64_t columns() const;
    int64_t lines() const;

    Size collectionViewContentSize() const override;
    std::vector<CollectionViewLayoutAttributes> layoutAttributesForElementsInRect(Rect) const override;
    std::optional<CollectionViewLayoutAttributes> layoutAttributesForItemAtIndexPath(IndexPath) const override;
    bool shouldInvalidateLayoutForBoundsChange(Rect) const override { return true; }

private:
    Size frameSize() const;

    int64_t m_columns { -1 };
    int64_t m_lines { -1 };
};

} // namespace Orvex
