#pragma once

#include "runtime/WeakPtr.h"
#include "ui/CollectionViewLayoutAttributes.h"
#include <optional>
#include <vector>

namespace Orvex {

class CollectionView;

// Places the items of a collection ("UICollectionViewLayout"). The collection calls `prepareLayout`
// after an invalidation, before it asks for the content size and attributes; a layout reads the item
// counts from the collection. A subclass may answer differently for any of the questions.
class CollectionViewLayout : public Object {
    ORVEX_OBJECT(CollectionViewLayout, Object)
public:
    CollectionViewLayout();
    ~CollectionViewLayout() override;

    RefPtr<CollectionView> collectionView() const;
    virtual void prepareLayout() { }
    virtual Size collectionViewContentSize() const = 0;
    // Every item whose frame meets the rectangle, in no particular order.
    virtual std::vector<CollectionViewLayoutAttributes> layoutAttributesForElementsInRect(Rect) const = 0;
    virtual std::optional<CollectionViewLayoutAttributes> layoutAttributesForItemAtIndexPath(IndexPath) const = 0;
    // Asked when the collection scrolls; a layout whose places depend on the visible rectangle says yes.
    virtual bool shouldInvalidateLayoutForBoundsChange(Rect) const { return false; }
    // Lays out again on the collection's next layout pass.
    void invalidateLayout();

protected:
    // Item frames per section, for layouts that place every item in advance.
    using Frames = std::vector<std::vector<Rect>>;
    static std::vector<CollectionViewLayoutAttributes> attributesInRect(const Frames&, Rect);
    static std::optional<CollectionViewLayoutAttributes> attributesOfItem(const Frames&, IndexPath);

private:
    friend class CollectionView;
    WeakPtr<CollectionView> m_collectionView;
};

} // namespace Orvex
