#pragma once

#include "ui/CollectionViewLayout.h"

namespace Orvex {

class QuiltLayout;

// What a quilt layout asks of the item it places.
class QuiltLayoutDelegate {
public:
    virtual ~QuiltLayoutDelegate() = default;
    // Columns × rows of blocks that the item covers.
    virtual Size blockSizeForItemAtIndexPath(CollectionView&, QuiltLayout&, IndexPath) { return { 1, 1 }; }
};

// Items of several sizes packed into a vertical grid of square-ish blocks: as many columns as whole
// blocks fit the width; each item in turn takes the first place, row by row and left to right, where
// its blocks are all free (an item wider than the grid is narrowed to it). Every item is laid out in
// advance. The delegate is not owned.
class QuiltLayout final : public CollectionViewLayout {
    ORVEX_OBJECT(QuiltLayout, CollectionViewLayout)
public:
    QuiltLayout();
    ~QuiltLayout() override;

    QuiltLayoutDelegate* delegate() const { return m_delegate; }
    void setDelegate(QuiltLayoutDelegate*);
    // The size of one block in points.
    Size blockPixels() const { return m_blockPixels; }
    void setBlockPixels(Size);

    void prepareLayout() override;
    Size collectionViewContentSize() const override { return m_contentSize; }
    std::vector<CollectionViewLayoutAttributes> layoutAttributesForElementsInRect(Rect) const override;
    std::optional<CollectionViewLayoutAttributes> layoutAttributesForItemAtIndexPath(IndexPath) const override;

private:
    QuiltLayoutDelegate* m_delegate { nullptr };
    Size m_blockPixels { 100, 100 };
    Frames m_frames;
    Size m_contentSize;
};

} // namespace Orvex
