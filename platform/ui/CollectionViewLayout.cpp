/*
 * The base that ties a layout to its collection view, passes invalidations on to it and offers two
 * lookups over frames stored by section and item. Subclasses can build their attribute queries on
 * these lookups, as the flow layout does.
 */
#include "ui/CollectionViewLayout.h"

#include "runtime/ClassBuilder.h"
#include "ui/CollectionView.h"

namespace Orvex {

ORVEX_DEFINE_CLASS_NAMED(CollectionViewLayout, "UICollectionViewLayout")

CollectionViewLayout::CollectionViewLayout() = default;
CollectionViewLayout::~CollectionViewLayout() = default;

RefPtr<CollectionView> CollectionViewLayout::collectionView() const
{
    // The result is null when no collection is attached, so callers test it; holding it keeps the
    // view alive during their work.
    return m_collectionView.strongRef();
}

void CollectionViewLayout::invalidateLayout()
{
    if (RefPtr<CollectionView> view = collectionView())
        view->layoutWasInvalidated();
}

std::vector<CollectionViewLayoutAttributes> CollectionViewLayout::attributesInRect(const Frames& frames, Rect rect)
{
    std::vector<CollectionViewLayoutAttributes> attributes;
    for (size_t section = 0; section < frames.size(); ++section) {
        for (size_t item = 0; item < frames[section].size(); ++item) {
            const Rect& frame = frames[section][item];
            // Touching edges do not count as overlap. Each frame is tested, so the order of the
            // frames does not matter, and results come in section and item order.
            if (frame.origin.x < rect.origin.x + rect.size.width && rect.origin.x < frame.origin.x + frame.size.width
                && frame.origin.y < rect.origin.y + rect.size.height
                && rect.origin.y < frame.origin.y + frame.size.height)
                attributes.push_back({ { section, item }, frame });
        }
    }
    return attributes;
}

std::optional<CollectionViewLayoutAttributes> CollectionViewLayout::attributesOfItem(const Frames& frames, IndexPath path)
{
    // The section is tested first, because the second test indexes with it.
    if (path.section >= frames.size() || path.row >= frames[path.section].size())
        return std::nullopt;
    return CollectionViewLayoutAttributes { path, frames[path.section][path.row] };
}

} // namespace Orvex
