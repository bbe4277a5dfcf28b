/*
 * Shows a layout's items as cells in a scrolling view, holding cells just for the items whose
 * frames meet the bounds. Changes of data source, delegate, layout or items mark the layout stale
 * and ask for a layout pass; `layoutSubviews` then prepares the layout, recycles the cells that
 * left and asks the data source for new ones. Item counts stay in `m_counts` until `m_needsCount`
 * is set. The selection is kept as index paths apart from the cells, so it outlasts a cell's
 * recycling. Batch changes gather in `m_pending` and are applied when the outermost batch ends.
 */
#include "ui/CollectionView.h"

#include "runtime/ClassBuilder.h"
#include "ui/ContextMenuConfiguration.h"
#include "ui/Touch.h"
#include "ui/ViewAnimation.h"
#include <algorithm>

namespace Orvex {

ORVEX_DEFINE_CLASS_NAMED(CollectionView, "UICollectionView")

namespace {

// The comparisons are strict, so shared edges do not count: a frame from x 0 to 50 does not meet a
// rectangle that starts at 50.
bool meets(Rect frame, Rect rect)
{
    return frame.origin.x < rect.origin.x + rect.size.width && rect.origin.x < frame.origin.x + frame.size.width
        && frame.origin.y < rect.origin.y + rect.size.height && rect.origin.y < frame.origin.y + frame.size.height;
}

bool contains(const std::vector<IndexPath>& paths, IndexPath path)
{
    return std::find(paths.begin(), paths.end(), path) != paths.end();
}

} // namespace

CollectionView::CollectionView(Rect frame, RefPtr<CollectionViewLayout> layout) : ScrollView(frame)
{
    setCollectionViewLayout(std::move(layout));
}

CollectionView::~CollectionView() = default;

void CollectionView::setCollectionViewLayout(RefPtr<CollectionViewLayout> layout)
{
    // The old layout lets go of this view before the new one is tied to it, so a replaced layout
    // can no longer invalidate the view. Setting the same layout again also works in this order:
    // its pointer is cleared, then set back.
    if (m_layout)
        m_layout->m_collectionView = nullptr;
    m_layout = std::move(layout);
    if (m_layout)
        m_layout->m_collectionView = this;
    layoutWasInvalidated();
}

void CollectionView::setDataSource(CollectionViewDataSource* dataSource)
{
    m_dataSource = dataSource;
    // Cells, counts and selection all came from the previous source, so they are dropped together.
    reloadData();
}

void CollectionView::setDelegate(CollectionViewDelegate* delegate)
{
    m_delegate = delegate;
    ScrollView::setDelegate(delegate);
    // The flow layout asks the delegate for item sizes, so frames made with the previous delegate
    // are stale.
    layoutWasInvalidated();
}

void CollectionView::layoutWasInvalidated()
{
    // Nothing is computed here. The next layout pass or position query prepares the layout, so
    // several changes in a row cost one preparation.
    m_layoutIsValid = false;
    setNeedsLayout();
}

void CollectionView::registerCell(const String& identifier, CellFactory factory)
{
    m_reusePool.registerFactory(identifier, std::move(factory));
}

RefPtr<CollectionViewCell> CollectionView::dequeueReusableCellWithReuseIdentifier(const String& identifier, IndexPath)
{
    RefPtr<CollectionViewCell> cell = m_reusePool.dequeue(identifier);
    if (cell)
        cell->setReuseIdentifier(identifier);
    return cell;
}

void CollectionView::recount()
{
    // Cleared before the data source is asked: if it asks this view for its counts while
    // answering, it gets those gathered so far instead of starting another recount.
    m_needsCount = false;
    m_counts.clear();
    if (!m_dataSource)
        return;
    size_t sections = m_dataSource->numberOfSectionsInCollectionView(*this);
    for (size_t section = 0; section < sections; ++section)
        m_counts.push_back(m_dataSource->numberOfItemsInSection(*this, section));
}

size_t CollectionView::numberOfSections()
{
    if (m_needsCount)
        recount();
    return m_counts.size();
}

size_t CollectionView::numberOfItemsInSection(size_t section)
{
    if (m_needsCount)
        recount();
    // A section out of range has no items, which lets `selectItemAtIndexPath` refuse such a path
    // without a check of its own.
    return section < m_counts.size() ? m_counts[section] : 0;
}

void CollectionView::dropVisibleCells()
{
    // The entries move to a local list first, so `m_visible` is already empty while the pool takes
    // the cells.
    auto visible = std::move(m_visible);
    m_visible.clear();
    for (auto& entry : visible)
        m_reusePool.recycle(std::move(entry.second));
}

void CollectionView::reloadData()
{
    dropVisibleCells();
    // After a reload an index path may name a different item, so the selection is not carried
    // over; `applyUpdates` can follow the items and keeps it.
    m_selected.clear();
    m_needsCount = true;
    layoutWasInvalidated();
}

void CollectionView::prepareLayoutIfNeeded()
{
    if (!m_layout)
        return;
    if (m_needsCount)
        recount();
    Rect visible = bounds();
    bool resized = visible.size != m_preparedBounds.size;
    bool scrolled = visible.origin != m_preparedBounds.origin;
    // A new size always prepares the layout again, while a mere scroll does so only if the layout
    // asks for it. Going from width 320 to 480 prepares; moving the origin from y 0 to 40 leaves a
    // valid layout alone unless `shouldInvalidateLayoutForBoundsChange` returns true.
    if (m_layoutIsValid && !resized && !(scrolled && m_layout->shouldInvalidateLayoutForBoundsChange(visible)))
        return;
    // Marked valid before `prepareLayout`, so that a layout asking this view for attributes
    // meanwhile does not start a second preparation, and an invalidation made during it is not
    // overwritten.
    m_layoutIsValid = true;
    m_preparedBounds = visible;
    m_layout->prepareLayout();
    setContentSize(m_layout->collectionViewContentSize());
}

void CollectionView::layoutSubviews()
{
    prepareLayoutIfNeeded();
    if (!m_layout)
        return;
    Rect visible = bounds();
    std::vector<CollectionViewLayoutAttributes> shown;
    for (auto& attributes : m_layout->layoutAttributesForElementsInRect(visible)) {
        // The layout's answer is filtered again, because it may hold hidden items or items placed
        // outside the rectangle; those get no cell.
        if (!attributes.isHidden && meets(attributes.frame, visible))
            shown.push_back(attributes);
    }
    // Items that left the visible rectangle go back to the pool first, so that new ones can reuse them.
    std::vector<std::pair<IndexPath, RefPtr<CollectionViewCell>>> kept;
    for (auto& entry : m_visible) {
        bool stays = std::any_of(shown.begin(), shown.end(), [&](auto& each) { return each.indexPath == entry.first; });
        if (stays) {
            kept.push_back(std::move(entry));
            continue;
        }
        // The delegate is told while the entry still holds the cell; the next step gives it away.
        if (m_delegate)
            m_delegate->didEndDisplayingCell(*this, *entry.second, entry.first);
        m_reusePool.recycle(std::move(entry.second));
    }
    m_visible = std::move(kept);
    for (auto& attributes : shown) {
        // A cell that stayed visible is found here and just gets its new frame and alpha; the data
        // source is asked only for items without one.
        RefPtr<CollectionViewCell> cell = cellForItemAtIndexPath(attributes.indexPath);
        if (!cell && m_dataSource) {
            cell = m_dataSource->cellForItemAtIndexPath(*this, attributes.indexPath);
            // An item without a cell is left out of `m_visible`, so the next layout pass asks for
            // it again.
            if (!cell)
                continue;
            // A reused cell may still carry the state of its former item, so the selection list
            // decides.
            cell->setSelected(contains(m_selected, attributes.indexPath));
            // Entered before the delegate is told, so `cellForItemAtIndexPath` already finds the
            // cell from within `willDisplayCell`.
            m_visible.emplace_back(attributes.indexPath, cell);
            if (m_delegate)
                m_delegate->willDisplayCell(*this, *cell, attributes.indexPath);
        }
        if (!cell)
            continue;
        cell->setFrame(attributes.frame);
        cell->setAlpha(attributes.alpha);
        // A cell that is already a subview keeps its place in the order; others go in at the back.
        if (cell->superview().get() != this)
            insertSubview(cell, 0);
    }
}

std::optional<CollectionViewLayoutAttributes> CollectionView::layoutAttributesForItemAtIndexPath(IndexPath path)
{
    // Brings the frames up to date first, so the answer is right even between an invalidation and
    // the next layout pass.
    prepareLayoutIfNeeded();
    return m_layout ? m_layout->layoutAttributesForItemAtIndexPath(path) : std::nullopt;
}

std::optional<IndexPath> CollectionView::indexPathForItemAtPoint(Point point)
{
    prepareLayoutIfNeeded();
    if (!m_layout)
        return std::nullopt;
    // A layout may move items away from where its rectangle query finds them (the paged layout does):
    // the items are asked for over the visible rectangle grown to hold the point, and tested one by one.
    Rect visible = bounds();
    double left = std::min(visible.origin.x, point.x);
    double top = std::min(visible.origin.y, point.y);
    // The extra 1 puts the point strictly inside the rectangle, as edges do not count. With the
    // visible rectangle at (0, 100) sized 320 by 480 and the point (10, 700), the query runs from
    // y 100 to 701.
    double right = std::max(visible.origin.x + visible.size.width, point.x + 1);
    double bottom = std::max(visible.origin.y + visible.size.height, point.y + 1);
    for (auto& attributes : m_layout->layoutAttributesForElementsInRect({ { left, top }, { right - left, bottom - top } })) {
        // The tiny size gives the point an area to meet. An item from x 0 to 50 then holds a point
        // at 0 but not one at 50, so adjoining items do not both claim their shared edge.
        if (!attributes.isHidden && meets(attributes.frame, { point, { 1e-6, 1e-6 } }))
            return attributes.indexPath;
    }
    return std::nullopt;
}

std::vector<IndexPath> CollectionView::indexPathsForVisibleItems() const
{
    return visibleIndexPaths(m_visible);
}

RefPtr<CollectionViewCell> CollectionView::cellForItemAtIndexPath(IndexPath path) const
{
    return visibleCellAt(m_visible, path);
}

std::vector<RefPtr<CollectionViewCell>> CollectionView::visibleCells() const
{
    return visibleCellsInOrder(m_visible);
}

void CollectionView::scrollToItemAtIndexPath(IndexPath path, ScrollPosition position, bool animated)
{
    auto attributes = layoutAttributesForItemAtIndexPath(path);
    if (!attributes)
        return;
    Rect item = attributes->frame;
    Size visible = bounds().size;
    Point offset = contentOffset();
    // Each case moves one axis and leaves the other at its current offset. For an item at y 400,
    // 100 high, in a view 480 high, `Top` gives 400, `CenteredVertically` 400 + 50 - 240 = 210 and
    // `Bottom` 400 + 100 - 480 = 20.
    switch (position) {
    case ScrollPosition::None:
        scrollRectToVisible(item, animated);
        return;
    case ScrollPosition::Top:
        offset.y = item.origin.y;
        break;
    case ScrollPosition::CenteredVertically:
        offset.y = item.origin.y + item.size.height / 2 - visible.height / 2;
        break;
    case ScrollPosition::Bottom:
        offset.y = item.origin.y + item.size.height - visible.height;
        break;
    case ScrollPosition::Left:
        offset.x = item.origin.x;
        break;
    case ScrollPosition::CenteredHorizontally:
        offset.x = item.origin.x + item.size.width / 2 - visible.width / 2;
        break;
    case ScrollPosition::Right:
        offset.x = item.origin.x + item.size.width - visible.width;
        break;
    }
    setContentOffset(offset, animated);
}

void CollectionView::selectItemAtIndexPath(std::optional<IndexPath> path, bool animated, ScrollPosition position)
{
    // A null path clears the selection in either mode; in single selection the old item has to go
    // before the new one is added.
    if (!path || !m_allowsMultipleSelection) {
        for (auto& selected : m_selected) {
            if (auto cell = cellForItemAtIndexPath(selected))
                cell->setSelected(false);
        }
        m_selected.clear();
    }
    // Checked after the clearing above, so in single selection a path that is out of range leaves
    // nothing selected.
    if (!path || path->row >= numberOfItemsInSection(path->section))
        return;
    if (!contains(m_selected, *path))
        m_selected.push_back(*path);
    // An item off screen has no cell to mark; `layoutSubviews` sets the state when it makes one.
    if (auto cell = cellForItemAtIndexPath(*path))
        cell->setSelected(true);
    if (position != ScrollPosition::None)
        scrollToItemAtIndexPath(*path, position, animated);
}

void CollectionView::deselectItemAtIndexPath(IndexPath path, bool)
{
    m_selected.erase(std::remove(m_selected.begin(), m_selected.end(), path), m_selected.end());
    if (auto cell = cellForItemAtIndexPath(path))
        cell->setSelected(false);
}

void CollectionView::tapItemAtIndexPath(IndexPath path)
{
    if (!m_allowsSelection)
        return;
    // The delegate's answers may release the last outside reference, and members are still used
    // after them.
    RefPtr<CollectionView> protect(this);
    if (m_delegate && !m_delegate->shouldHighlightItemAtIndexPath(*this, path))
        return;
    // In multiple selection a second tap takes the item out, without asking
    // `shouldSelectItemAtIndexPath`.
    if (m_allowsMultipleSelection && contains(m_selected, path)) {
        deselectItemAtIndexPath(path, true);
        if (m_delegate)
            m_delegate->didDeselectItemAtIndexPath(*this, path);
        return;
    }
    if (m_delegate && !m_delegate->shouldSelectItemAtIndexPath(*this, path))
        return;
    // Copied before selecting, which empties `m_selected` in single selection. Multiple selection
    // displaces no item, so there is nothing to report.
    std::vector<IndexPath> previous = m_allowsMultipleSelection ? std::vector<IndexPath> {} : m_selected;
    selectItemAtIndexPath(path, true, ScrollPosition::None);
    if (!m_delegate)
        return;
    for (auto& old : previous) {
        // Tapping the item that is already selected reports no deselection, but
        // `didSelectItemAtIndexPath` is still sent.
        if (old != path)
            m_delegate->didDeselectItemAtIndexPath(*this, old);
    }
    m_delegate->didSelectItemAtIndexPath(*this, path);
}

void CollectionView::touchesEnded(const Touch& touch)
{
    if (auto path = indexPathForItemAtPoint(touch.locationInView(this)))
        tapItemAtIndexPath(*path);
}

std::vector<IndexPath> CollectionView::contextMenuIndexPathsAtPoint(Point point)
{
    auto path = indexPathForItemAtPoint(point);
    if (!path)
        return {};
    bool selected = std::find(m_selected.begin(), m_selected.end(), *path) != m_selected.end();
    if (!m_allowsMultipleSelection || !selected)
        return { *path };
    // The others follow in the order they were selected: with items 1, 4 and 6 selected, a press
    // on 4 gives 4, 1, 6.
    std::vector<IndexPath> paths { *path };
    for (const auto& other : m_selected) {
        if (other != *path)
            paths.push_back(other);
    }
    return paths;
}

RefPtr<ContextMenuConfiguration> CollectionView::contextMenuConfigurationAtPoint(Point point)
{
    if (!m_delegate)
        return nullptr;
    // A press over no item still reaches the delegate, with an empty list.
    return m_delegate->contextMenuConfigurationForItemsAtIndexPaths(*this, contextMenuIndexPathsAtPoint(point), point);
}

void CollectionView::commitContextMenuPreview(ContextMenuConfiguration& configuration)
{
    auto animator = make<ContextMenuAnimator>();
    if (m_delegate)
        m_delegate->willPerformPreviewActionForMenuWithConfiguration(*this, configuration, *animator);
    // Finished after the delegate's turn, so that the completions it added are already in the
    // animator.
    animator->finish();
}

void CollectionView::performBatchUpdates(const std::function<void()>& updates, std::function<void(bool)> completion)
{
    // Counts nested calls: inner batches only add to `m_pending`, and the outermost one applies
    // it.
    ++m_updateDepth;
    try {
        if (updates)
            updates();
    } catch (...) {
        // An exception discards all the changes gathered so far, those of enclosing batches
        // included, before it is passed on.
        m_updateDepth = 0;
        m_pending = {};
        throw;
    }
    if (--m_updateDepth == 0) {
        // Taken out before it is applied, because applying calls the data source and the delegate:
        // a batch begun there starts with an empty list, and a failed check leaves nothing behind.
        BatchUpdate pending = std::move(m_pending);
        m_pending = {};
        applyUpdates(pending);
    }
    // An animation of zero length carries the completion. A nested batch queues its own here too,
    // before the outer changes are applied.
    if (completion)
        ViewAnimation::animate(0, {}, std::move(completion));
}

// The member pointer picks the list to extend. Going through `performBatchUpdates` makes a lone
// call a batch of its own, while inside an open batch it only adds to the list.
template<typename T> void CollectionView::record(std::vector<T> BatchUpdate::*list, const std::vector<T>& items)
{
    performBatchUpdates([&] {
        auto& pending = m_pending.*list;
        pending.insert(pending.end(), items.begin(), items.end());
    });
}

void CollectionView::insertItemsAtIndexPaths(const std::vector<IndexPath>& paths)
{
    record(&BatchUpdate::inserted, paths);
}

void CollectionView::deleteItemsAtIndexPaths(const std::vector<IndexPath>& paths)
{
    record(&BatchUpdate::deleted, paths);
}

void CollectionView::reloadItemsAtIndexPaths(const std::vector<IndexPath>& paths)
{
    record(&BatchUpdate::reloaded, paths);
}

void CollectionView::moveItemAtIndexPath(IndexPath from, IndexPath to)
{
    // Both halves go into one batch, so the check sees them together: a section of 5 items still
    // has 5 after a move within it.
    performBatchUpdates([&] {
        m_pending.deleted.push_back(from);
        m_pending.inserted.push_back(to);
    });
}

void CollectionView::insertSections(const std::vector<size_t>& sections)
{
    record(&BatchUpdate::insertedSections, sections);
}

void CollectionView::deleteSections(const std::vector<size_t>& sections)
{
    record(&BatchUpdate::deletedSections, sections);
}

void CollectionView::applyUpdates(const BatchUpdate& pending)
{
    // A collection that never counted its items has nothing to check the update against.
    if (!m_needsCount && m_dataSource) {
        size_t sectionsAfter = m_dataSource->numberOfSectionsInCollectionView(*this);
        // `m_counts` still holds the counts from before the update while the data source already
        // answers with those after it, so this has to come before `m_needsCount` is set. From 5
        // items, deleting two and inserting one must leave 4. If the check throws, cells and
        // selection are untouched.
        auto newIndex = pending.check(
            m_counts, sectionsAfter, [&](size_t section) { return m_dataSource->numberOfItemsInSection(*this, section); },
            "collection view", "items");
        std::vector<IndexPath> selected;
        for (IndexPath path : m_selected) {
            // Selected items move to their new index paths; those for which `follow` gives none
            // drop out of the selection.
            if (auto moved = pending.follow(path, newIndex))
                selected.push_back(*moved);
        }
        m_selected = std::move(selected);
    }
    dropVisibleCells();
    m_needsCount = true;
    layoutWasInvalidated();
    // Lays out at once instead of waiting for the next pass, so the cells match the new data when
    // the batch call returns.
    layoutIfNeeded();
}

} // namespace Orvex
