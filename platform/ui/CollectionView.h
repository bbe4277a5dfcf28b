#pragma once

#include "ui/BatchUpdate.h"
#include "ui/CollectionViewCell.h"
#include "ui/CollectionViewDataSource.h"
#include "ui/CollectionViewDelegate.h"
#include "ui/CollectionViewLayout.h"
#include "ui/ReusePool.h"
#include "ui/ScrollView.h"
#include "ui/VisibleCells.h"

namespace Orvex {

// Items in sections placed by a layout ("UICollectionView"). Cells are made only for the items whose
// frames meet the visible rectangle; those that scroll away go to a reuse pool per identifier and
// come back from `dequeueReusableCellWithReuseIdentifier`. The item counts are asked of the data
// source once per reload and kept, so a batch update is checked against the counts before it as on
// a table (raising "NSInternalInconsistencyException"); its completion runs on the main loop. A tap on
// an item highlights and selects it through the delegate. The data source and the delegate are not
// owned; the layout is. Main thread only.
class CollectionView : public ScrollView {
    ORVEX_OBJECT(CollectionView, ScrollView)
public:
    // The platform's bit values.
    enum class ScrollPosition : uint8_t {
        None = 0,
        Top = 1,
        CenteredVertically = 2,
        Bottom = 4,
        Left = 8,
        CenteredHorizontally = 16,
        Right = 32,
    };
    using CellFactory = ReusePool<CollectionViewCell>::Factory;

    CollectionView(Rect, RefPtr<CollectionViewLayout>);
    ~CollectionView() override;

    CollectionViewLayout& collectionViewLayout() const { return *m_layout; }
    void setCollectionViewLayout(RefPtr<CollectionViewLayout>);
    CollectionViewDataSource* dataSource() const { return m_dataSource; }
    void setDataSource(CollectionViewDataSource*);
    CollectionViewDelegate* delegate() const { return m_delegate; }
    void setDelegate(CollectionViewDelegate*);

    void registerCell(const String& reuseIdentifier, CellFactory);
    // A cell that scrolled away, else a new one from the registered factory; null for neither.
    RefPtr<CollectionViewCell> dequeueReusableCellWithReuseIdentifier(const String&, IndexPath);
    size_t numberOfCellsMade() const { return m_reusePool.cellsMade(); }

    void reloadData();
    void reloadItemsAtIndexPaths(const std::vector<IndexPath>&);
    size_t numberOfSections();
    size_t numberOfItemsInSection(size_t);
    std::optional<CollectionViewLayoutAttributes> layoutAttributesForItemAtIndexPath(IndexPath);
    std::optional<IndexPath> indexPathForItemAtPoint(Point);
    std::vector<IndexPath> indexPathsForVisibleItems() const;
    // Visible items only.
    RefPtr<CollectionViewCell> cellForItemAtIndexPath(IndexPath) const;
    std::vector<RefPtr<CollectionViewCell>> visibleCells() const;
    void scrollToItemAtIndexPath(IndexPath, ScrollPosition, bool animated);

    bool allowsSelection() const { return m_allowsSelection; }
    void setAllowsSelection(bool allows) { m_allowsSelection = allows; }
    bool allowsMultipleSelection() const { return m_allowsMultipleSelection; }
    void setAllowsMultipleSelection(bool allows) { m_allowsMultipleSelection = allows; }
    const std::vector<IndexPath>& indexPathsForSelectedItems() const { return m_selected; }
    // Selects without asking or telling the delegate, as on the platform.
    void selectItemAtIndexPath(std::optional<IndexPath>, bool animated, ScrollPosition);
    void deselectItemAtIndexPath(IndexPath, bool animated);
    // What a tap on the item does: asks, selects (or deselects in multiple selection) and tells.
    void tapItemAtIndexPath(IndexPath);

    // The changes inside are checked and shown together; the completion gets whether they finished.
    void performBatchUpdates(const std::function<void()>& updates, std::function<void(bool)> completion = {});
    // A kind that keeps counts of its own may take note of insertions and deletions first.
    virtual void insertItemsAtIndexPaths(const std::vector<IndexPath>&);
    virtual void deleteItemsAtIndexPaths(const std::vector<IndexPath>&);
    void moveItemAtIndexPath(IndexPath from, IndexPath to);
    void insertSections(const std::vector<size_t>&);
    void deleteSections(const std::vector<size_t>&);

    // What a long press at the point shows: the delegate's configuration for the items it covers. In
    // multiple selection a press on a selected item covers every selected item, the pressed one first;
    // otherwise it covers the item there, and over no item none.
    RefPtr<ContextMenuConfiguration> contextMenuConfigurationAtPoint(Point);
    std::vector<IndexPath> contextMenuIndexPathsAtPoint(Point);
    // A tap on the preview of a shown menu.
    void commitContextMenuPreview(ContextMenuConfiguration&);

    // What the layout calls when it must lay out again.
    void layoutWasInvalidated();

    void touchesEnded(const Touch&) override;

protected:
    void layoutSubviews() override;

private:
    void recount();
    void prepareLayoutIfNeeded();
    template<typename T> void record(std::vector<T> BatchUpdate::*list, const std::vector<T>&);
    void applyUpdates(const BatchUpdate&);
    void dropVisibleCells();

    RefPtr<CollectionViewLayout> m_layout;
    CollectionViewDataSource* m_dataSource { nullptr };
    CollectionViewDelegate* m_delegate { nullptr };
    ReusePool<CollectionViewCell> m_reusePool;
    VisibleCells<CollectionViewCell> m_visible;
    std::vector<IndexPath> m_selected;
    std::vector<size_t> m_counts;
    bool m_needsCount { true };
    bool m_layoutIsValid { false };
    Rect m_preparedBounds;
    bool m_allowsSelection { true };
    bool m_allowsMultipleSelection { false };
    int m_updateDepth { 0 };
    BatchUpdate m_pending;
};

} // namespace Orvex
