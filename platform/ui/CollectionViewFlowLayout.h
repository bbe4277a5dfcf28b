#pragma once

#include "ui/CollectionViewLayout.h"
#include "ui/View.h"

namespace Orvex {

// Items in lines ("UICollectionViewFlowLayout"): scrolling vertically, items fill a line left to right
// and lines run downwards; scrolling horizontally, items fill a column top to bottom and columns run
// rightwards. Sections follow one another, each within its inset. A full line spreads its items over
// the width; the last line of a section keeps the spacing of the line before it, so that a grid's
// columns line up. The item size is the layout's, unless the collection's delegate answers one.
class CollectionViewFlowLayout : public CollectionViewLayout {
    ORVEX_OBJECT(CollectionViewFlowLayout, CollectionViewLayout)
public:
    enum class ScrollDirection : uint8_t { Vertical, Horizontal };

    CollectionViewFlowLayout();
    ~CollectionViewFlowLayout() override;

    Size itemSize() const { return m_itemSize; }
    void setItemSize(Size);
    double minimumInteritemSpacing() const { return m_interitemSpacing; }
    void setMinimumInteritemSpacing(double);
    double minimumLineSpacing() const { return m_lineSpacing; }
    void setMinimumLineSpacing(double);
    EdgeInsets sectionInset() const { return m_sectionInset; }
    void setSectionInset(EdgeInsets);
    ScrollDirection scrollDirection() const { return m_scrollDirection; }
    void setScrollDirection(ScrollDirection);

    void prepareLayout() override;
    Size collectionViewContentSize() const override;
    std::vector<CollectionViewLayoutAttributes> layoutAttributesForElementsInRect(Rect) const override;
    std::optional<CollectionViewLayoutAttributes> layoutAttributesForItemAtIndexPath(IndexPath) const override;

private:
    Size m_itemSize { 50, 50 };
    double m_interitemSpacing { 10 };
    double m_lineSpacing { 10 };
    EdgeInsets m_sectionInset;
    ScrollDirection m_scrollDirection { ScrollDirection::Vertical };
    Frames m_frames;
    Size m_contentSize;
};

} // namespace Orvex
