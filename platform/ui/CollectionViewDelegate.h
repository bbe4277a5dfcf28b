#pragma once

#include "ui/IndexPath.h"
#include "ui/ScrollViewDelegate.h"
#include <optional>

namespace Orvex {

class CollectionView;
class CollectionViewCell;
class CollectionViewLayout;

// What a collection asks and tells as items are shown and chosen ("UICollectionViewDelegate", with
// the flow layout's item size question); every method is optional. It hears the scrolling too.
class CollectionViewDelegate : public ScrollViewDelegate {
public:
    virtual bool shouldHighlightItemAtIndexPath(CollectionView&, IndexPath) { return true; }
    virtual bool shouldSelectItemAtIndexPath(CollectionView&, IndexPath) { return true; }
    virtual void didSelectItemAtIndexPath(CollectionView&, IndexPath) { }
    virtual void didDeselectItemAtIndexPath(CollectionView&, IndexPath) { }
    virtual void willDisplayCell(CollectionView&, CollectionViewCell&, IndexPath) { }
    virtual void didEndDisplayingCell(CollectionView&, CollectionViewCell&, IndexPath) { }
    // Nothing for the flow layout's item size.
    virtual std::optional<Size> sizeForItemAtIndexPath(CollectionView&, CollectionViewLayout&, IndexPath)
    {
        return std::nullopt;
    }
};

} // namespace Orvex
