#pragma once

#include "core/RefPtr.h"
#include "ui/ContextMenuConfiguration.h"
#include "ui/IndexPath.h"
#include "ui/ScrollViewDelegate.h"
#include <optional>
#include <vector>

namespace Orvex {

class CollectionView;
class CollectionViewCell;
class CollectionViewLayout;
class ContextMenuAnimator;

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
    // What a long press on the item shows; null for no menu.
    virtual RefPtr<ContextMenuConfiguration> contextMenuConfigurationForItemAtIndexPath(CollectionView&, IndexPath, Point)
    {
        return nullptr;
    }
    // What a long press on several items at once shows (the items in the order the collection gives,
    // none when the press hit no item); by default the single item's menu, and none for several.
    virtual RefPtr<ContextMenuConfiguration> contextMenuConfigurationForItemsAtIndexPaths(
        CollectionView& view, const std::vector<IndexPath>& paths, Point point)
    {
        return paths.size() == 1 ? contextMenuConfigurationForItemAtIndexPath(view, paths.front(), point) : nullptr;
    }
    // The person tapped the menu's preview; completions added to the animator run once it is done.
    virtual void willPerformPreviewActionForMenuWithConfiguration(
        CollectionView&, ContextMenuConfiguration&, ContextMenuAnimator&)
    {
    }
    // Nothing for the flow layout's item size.
    virtual std::optional<Size> sizeForItemAtIndexPath(CollectionView&, CollectionViewLayout&, IndexPath)
    {
        return std::nullopt;
    }
};

} // namespace Orvex
