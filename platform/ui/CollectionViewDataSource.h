#pragma once

#include "core/RefPtr.h"
#include "ui/IndexPath.h"
#include <cstddef>

namespace Orvex {

class CollectionView;
class CollectionViewCell;

// Where a collection gets its sections, items and cells ("UICollectionViewDataSource").
class CollectionViewDataSource {
public:
    virtual ~CollectionViewDataSource() = default;
    virtual size_t numberOfSectionsInCollectionView(CollectionView&) { return 1; }
    virtual size_t numberOfItemsInSection(CollectionView&, size_t section) = 0;
    virtual RefPtr<CollectionViewCell> cellForItemAtIndexPath(CollectionView&, IndexPath) = 0;
};

} // namespace Orvex
