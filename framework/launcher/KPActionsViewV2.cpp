/*
 * Shows a launcher grid as one vertically scrolling quilt of tiles that may span several cells.
 * `itemSize` sets the quilt's block size, and `blockSizeForItemAtIndexPath` says how many blocks a
 * tile covers. The item count is cached in `m_numberOfItems`, where -1 means it must be counted
 * again, so changes to the folder or the items reset it before calling the base class. Scrolling
 * snaps to whole rows, both when the user lets go and when a dragged tile pushes the grid along. A
 * tap opens a folder or runs an action, with the workflow of the glance group that was hit, if
 * there is one.
 */
#include "launcher/KPActionsViewV2.h"

#include "engine/KPTasks.h"
#include "glance/KPGlanceGroup.h"
#include "glance/KPGlanceGroupView.h"
#include "glance/KPGlanceView.h"
#include "launcher/KPActionCellBase.h"
#include "launcher/KPActionCellV2.h"
#include "launcher/KPActionCellViewV2.h"
#include "launcher/KPActionsViewDelegate.h"
#include "launcher/KPActionsViewDropTarget.h"
#include "launcher/KPActionsViewMetrics.h"
#include "loop/RunLoop.h"
#include "model/KPAction.h"
#include "model/KPActionEntry.h"
#include "model/KPDataSource.h"
#include "runtime/Array.h"
#include "runtime/ClassBuilder.h"
#include "services/KPOrvexSupport.h"
#include "ui/DeviceProfile.h"
#include "ui/ViewAnimation.h"
#include "utilities/KPNamedValue.h"
#include <algorithm>
#include <cmath>

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPActionsViewV2)

namespace {

// The right and bottom edges are excluded, so a point on the border between two adjoining tiles
// belongs to just one of them.
bool tileRectContains(const Rect& rect, Point point)
{
    return point.x >= rect.origin.x && point.y >= rect.origin.y && point.x < rect.origin.x + rect.size.width
        && point.y < rect.origin.y + rect.size.height;
}

// Shared edges count as inside, so a tile exactly flush with the visible area needs no scrolling.
bool tileRectInside(const Rect& inner, const Rect& outer)
{
    return inner.origin.x >= outer.origin.x && inner.origin.y >= outer.origin.y
        && inner.origin.x + inner.size.width <= outer.origin.x + outer.size.width
        && inner.origin.y + inner.size.height <= outer.origin.y + outer.size.height;
}

// Depth first, each view before its subviews: the first visible group with a workflow that holds the
// point. Answers whether the search is to stop (a point outside the glance view stops it).
bool findWorkflowGroup(View& view, View& cell, Point point, Rect cellRect, RefPtr<KPGlanceGroupView>& found)
{
    // A `KPGlanceView` can also be passed as a `KPGlanceGroupView`, so this test has to come
    // first; otherwise the glance view itself could be taken for a matching group.
    if (auto* glance = dynamic_cast<KPGlanceView*>(&view)) {
        if (!KPActionsViewV2::glanceGroupViewContainsPoint(point, cellRect, cell, *glance))
            return true;
    } else if (auto* group = dynamic_cast<KPGlanceGroupView*>(&view)) {
        // A group that fails one of these tests is only passed over as a match; its subviews are
        // still searched.
        if (!group->isHidden() && group->glanceGroup() && !group->glanceGroup()->workflowUID().isEmpty()
            && KPActionsViewV2::glanceGroupViewContainsPoint(point, cellRect, cell, *group)) {
            found = RefPtr<KPGlanceGroupView>(group);
            return true;
        }
    }
    for (const auto& child : view.subviews()) {
        if (findWorkflowGroup(*child, cell, point, cellRect, found))
            return true;
    }
    return false;
}

} // namespace

KPActionsViewV2::KPActionsViewV2()
    : KPActionsViewV2(Rect {})
{
}

KPActionsViewV2::KPActionsViewV2(Rect frame)
    : KPActionsView(frame)
{
    initImpl();
}

KPActionsViewV2::~KPActionsViewV2() = default;

void KPActionsViewV2::initImpl()
{
    setPagingEnabled(false);
    // Set before the layout is attached, so that the first request for the count computes it.
    m_numberOfItems = -1;
    m_quiltLayout = make<QuiltLayout>();
    m_quiltLayout->setDelegate(this);
    m_quiltLayout->setBlockPixels(itemSize());
    setCollectionViewLayout(m_quiltLayout);
    setAlwaysBounceVertical(true);
    setAlwaysBounceHorizontal(false);
    registerCell(KPActionCellBase::actionCellIdentifier, [] { return make<KPActionCellV2>(); });
    m_dropTarget = KPActionsViewDropTarget::install(*this);
}

void KPActionsViewV2::setUseDefaultItemSize(bool use)
{
    m_useDefaultItemSize = use;
    m_quiltLayout->setBlockPixels(itemSize());
    setNeedsLayout();
}

Size KPActionsViewV2::itemSize() const
{
    return itemSize(static_cast<bool>(actionFolder()));
}

// A tablet's full-screen top level is measured by the grid's own bounds, not the screen. A 1024 ×
// 768 grid in landscape with 6 columns gives 1024 / 6, about 170.7; in portrait with 4 columns it
// gives 768 / 4 = 192. Before the grid has a size, and in the remaining cases,
// `KPActionsViewMetrics` decides. The default item size overrides all of this.
Size KPActionsViewV2::itemSize(bool folderOpen) const
{
    const DeviceProfile& device = DeviceProfile::current();
    bool tablet = device.idiom == UserInterfaceIdiom::Pad;
    if (m_useDefaultItemSize) {
        double side = !tablet && device.screenSize.height == 736 ? 95 : 84;
        return { side, side };
    }
    RefPtr<KPOrvexSupport> support = KPOrvexSupport::orvexSupport();
    Size grid = bounds().size;
    if (tablet && !folderOpen && support->projectType() != KPProjectTypeMessagesExtension && support->isRunningInFullScreen()
        && grid.width > 0 && grid.height > 0) {
        bool landscape = support->isInterfaceOrientationLandscape();
        double side = (landscape ? std::max(grid.width, grid.height) : std::min(grid.width, grid.height))
            / double(KPActionsViewMetrics::defaultColumnCount(false));
        return { side, side };
    }
    return KPActionsViewMetrics::itemSize(folderOpen);
}

void KPActionsViewV2::setActionFolder(RefPtr<KPActionBase> folder)
{
    m_numberOfItems = -1;
    KPActionsView::setActionFolder(std::move(folder));
    // This has to follow the base call, because `itemSize` reads the current folder to choose the
    // size.
    m_quiltLayout->setBlockPixels(itemSize());
}

// MARK: Items

int32_t KPActionsViewV2::calcNumberOfActions()
{
    KPDataSource* source = actionDataSource();
    if (!source)
        return 1;
    const KPActionBase* folder = actionFolder().get();
    int32_t highest = source->getMaxSlotForFolder(folder);
    RefPtr<Array> entries = source->actionEntries();
    if (folder) {
        // A folder's entries are the children of its own entry among the top-level ones.
        RefPtr<Array> children;
        for (const auto& element : entries ? *entries : *Array::create()) {
            auto* entry = element.as<KPActionEntry>();
            RefPtr<KPActionBase> shown = entry ? entry->action() : nullptr;
            // The folder is matched by uid, so the entry may hold a different object for the same
            // folder.
            if (shown && shown->uid() == folder->uid()) {
                children = entry->actionEntries();
                break;
            }
        }
        // If no entry matched, this becomes null and counts as having no entries.
        entries = children;
    }
    bool hasEntries = entries && entries->count() > 0;
    // Slots start at 0, so a highest slot of 5 means 6 places, and one free place is added after
    // them when there are entries: 5 + 1 + 1 = 7. Gaps between used slots are included. The lower
    // bound of 0 keeps a negative slot from giving a negative count, which would read as "not
    // counted" and turn huge when cast to `size_t`.
    return std::max(0, highest + 1 + (hasEntries ? 1 : 0));
}

size_t KPActionsViewV2::numberOfItemsInSection(CollectionView& view, size_t section)
{
    // A drag shows the places of its live arrangement.
    if (draggedAction())
        return KPActionsView::numberOfItemsInSection(view, section);
    if (m_numberOfItems < 0)
        m_numberOfItems = calcNumberOfActions();
    return size_t(m_numberOfItems);
}

void KPActionsViewV2::updatePageCount()
{
    // Counted afresh without looking at the cache, and the grid reloads only if the number
    // differs. A change that leaves the count the same therefore causes no reload here.
    int32_t count = calcNumberOfActions();
    if (count == m_numberOfItems)
        return;
    m_numberOfItems = count;
    reloadData();
}

Size KPActionsViewV2::blockSizeForItemAtIndexPath(CollectionView&, QuiltLayout&, IndexPath path)
{
    RefPtr<KPActionBase> action = actionForIndexPath(path);
    // A free slot still takes up one block, so the tiles after it keep their places.
    if (!action)
        return { 1, 1 };
    return KPActionCellViewV2::spanForIconSize(action->actionIconSize(), action->customActionIconSizeCols(), action->customActionIconSizeRows());
}

// Tiles differ in span, so the slot can't be found by dividing the point by the cell size; each
// item's laid-out frame is tested instead. A point in a gap or beyond the last tile gives no path.
std::optional<IndexPath> KPActionsViewV2::indexPathForSlotAtPoint(Point point)
{
    size_t count = numberOfItemsInSection(*this, 0);
    for (size_t item = 0; item < count; ++item) {
        auto attributes = layoutAttributesForItemAtIndexPath({ 0, item });
        if (attributes && tileRectContains(attributes->frame, point))
            return IndexPath { 0, item };
    }
    return std::nullopt;
}

void KPActionsViewV2::insertItemsAtIndexPaths(const std::vector<IndexPath>& paths)
{
    // Cleared before the base call, so that a count requested during the insertion already
    // includes the new items.
    m_numberOfItems = -1;
    CollectionView::insertItemsAtIndexPaths(paths);
}

void KPActionsViewV2::deleteItemsAtIndexPaths(const std::vector<IndexPath>& paths)
{
    m_numberOfItems = -1;
    CollectionView::deleteItemsAtIndexPaths(paths);
}

RefPtr<View> KPActionsViewV2::createDraggedView(const RefPtr<KPActionBase>& action)
{
    auto tile = make<KPActionCellViewV2>();
    tile->prepareForActionsView(*this, action, true);
    return tile;
}

void KPActionsViewV2::layoutSubviews()
{
    // The size depends on bounds, orientation and full-screen state, which may have changed since
    // the last pass, so it is refreshed before the tiles are placed.
    m_quiltLayout->setBlockPixels(itemSize());
    CollectionView::layoutSubviews();
}

// MARK: Scrolling

EdgeInsets KPActionsViewV2::scrollInsets() const
{
    return adjustedContentInset();
}

// Snaps an offset to whole rows: scrolling up lines a row up with the top of the visible area,
// scrolling down with its bottom. With rows of 100, a top inset of 20 and 550 visible points, a
// target of 120 going up gives round(1.4) = 1 and 100 - 20 = 80. Going down, (20 + 120 + 550) /
// 100 = 6.9 rounds to 7, and 700 - 550 - 20 = 130.
Point KPActionsViewV2::adjustTargetContentOffset(Point target, bool up) const
{
    double height = rowHeight();
    // Guards the divisions below while there is no row height yet.
    if (height <= 0)
        return target;
    EdgeInsets insets = scrollInsets();
    double top = insets.top;
    if (up) {
        target.y = height * std::round((top + target.y) / height) - top;
    } else {
        double visible = bounds().size.height - top - insets.bottom;
        target.y = height * std::round((top + target.y + visible) / height) - visible - top;
    }
    return target;
}

void KPActionsViewV2::scrollViewWillBeginDragging(ScrollView&)
{
    // Remembered so that the end of the drag can tell which way the content moved.
    m_dragStartOffset = contentOffset();
}

void KPActionsViewV2::scrollViewWillEndDragging(ScrollView& view, Point velocity, Point& target)
{
    // The base class may alter `target`, so the snap comes after it and has the last word. A
    // target equal to the start offset counts as upward.
    KPActionsView::scrollViewWillEndDragging(view, velocity, target);
    target = adjustTargetContentOffset(target, m_dragStartOffset.y >= target.y);
}

void KPActionsViewV2::incrementPageOnDrag()
{
    EdgeInsets insets = scrollInsets();
    // The offset at which the content's end meets the bottom of the visible area. With 1000 points
    // of content, 550 visible and a top inset of 20 it is 1000 - 550 - 20 = 430.
    double limit = contentSize().height - (bounds().size.height - insets.top - insets.bottom) - insets.top;
    Point target = contentOffset();
    target.y = std::min(target.y + rowHeight(), limit);
    setContentOffset(adjustTargetContentOffset(target, false), true);
}

void KPActionsViewV2::decrementPageOnDrag()
{
    Point target = contentOffset();
    // The topmost offset is minus the top inset, not 0, because the content starts below that
    // inset.
    target.y = std::max(target.y - rowHeight(), -scrollInsets().top);
    setContentOffset(adjustTargetContentOffset(target, true), true);
}

Rect KPActionsViewV2::trailingAutoScrollBounds() const
{
    Rect box = bounds();
    EdgeInsets insets = scrollInsets();
    // The strip reaches 15 points into the visible area and extends `autoscrollInset` points below
    // that area's bottom edge. With an inset of 30 it is 45 points high.
    return { { box.origin.x, box.origin.y + box.size.height - insets.bottom - 15 }, { box.size.width, double(autoscrollInset()) + 15 } };
}

Rect KPActionsViewV2::leadingAutoScrollBounds() const
{
    Rect box = bounds();
    EdgeInsets insets = scrollInsets();
    return { { box.origin.x, box.origin.y + insets.top - double(autoscrollInset()) }, { box.size.width, double(autoscrollInset()) + 15 } };
}

bool KPActionsViewV2::canAutoScrollLeading() const
{
    // At the very top the offset is minus the inset, so the sum is 0 and there is nothing left to
    // scroll.
    return scrollInsets().top + contentOffset().y > 0;
}

bool KPActionsViewV2::canAutoScrollTrailing() const
{
    EdgeInsets insets = scrollInsets();
    // Uses the same limit as `incrementPageOnDrag`, so auto-scrolling ends where that method stops
    // moving.
    return contentOffset().y < contentSize().height - (bounds().size.height - insets.top - insets.bottom) - insets.top;
}

void KPActionsViewV2::scrollToFreePage()
{
    // Outside editing mode, and when the live arrangement has no free place, this stays 0 and the
    // grid scrolls to its first item.
    int32_t item = 0;
    if (editingMode() && draggedAction()) {
        // The first place the live arrangement leaves free.
        RefPtr<Dictionary> taken = reorderedActionsBySlot();
        size_t count = numberOfItemsInSection(*this, 0);
        item = 0;
        for (size_t index = 0; taken && index < count; ++index) {
            if (!taken->get(Value(KPActionEntry::slotKey(int32_t(index))))) {
                item = int32_t(index);
                break;
            }
        }
    } else if (editingMode() && actionDataSource()) {
        item = actionDataSource()->freeSlotFromIndex(0, actionFolder().get());
    }
    // Rejects a negative slot as well as one past the places now shown, since neither has an item
    // to scroll to.
    if (item < 0 || size_t(item) >= numberOfItemsInSection(*this, 0))
        return;
    scrollToItemAtIndexPath({ 0, size_t(item) }, ScrollPosition::Bottom, true);
}

void KPActionsViewV2::scrollToAction(const KPActionBase& action, bool highlight)
{
    // Looked up by uid so that the data source's own object is the one located and highlighted. An
    // action it does not know is ignored.
    RefPtr<KPActionBase> target = actionDataSource() ? actionDataSource()->actionByUID(action.uid()) : nullptr;
    if (!target)
        return;
    Rect cell = cellRectForAction(*target);
    WeakPtr<KPActionsViewV2> weakSelf(this);
    auto highlightNow = [weakSelf, target, highlight] {
        auto self = weakSelf.strongRef();
        if (!self || !highlight)
            return;
        self->setHighlightedAction(target);
        self->reloadData();
        // The highlight lasts two seconds. The timer and the animation blocks hold the grid
        // weakly, so a pending highlight does not keep it alive.
        self->m_highlightTimer = RunLoop::main().scheduleTimer(RunLoop::Seconds(2), false, [weakSelf] {
            if (auto later = weakSelf.strongRef()) {
                later->setHighlightedAction(nullptr);
                later->reloadData();
            }
        });
    };
    Rect visible { contentOffset(), bounds().size };
    if (tileRectInside(cell, visible)) {
        highlightNow();
        return;
    }
    // The scroll itself is not animated because the surrounding half-second animation supplies the
    // movement. Its completion starts the highlight, so the two seconds don't run out while the
    // tile is still on its way.
    ViewAnimation::animate(0.5, [weakSelf, cell] {
        if (auto self = weakSelf.strongRef())
            self->scrollRectToVisible(cell, false);
    }, [highlightNow](bool) { highlightNow(); });
}

// MARK: Taps

bool KPActionsViewV2::glanceGroupViewContainsPoint(Point point, Rect cellRect, View& cell, KPGlanceGroupView& group)
{
    // The group's frame is in its superview's coordinates and the tap is in the grid's. The frame
    // is converted to the cell and then moved by the cell's origin: a group at (10, 10) in a cell
    // at (100, 200) is tested at (110, 210).
    RefPtr<View> above = group.superview();
    Rect frame = above ? above->convertRectToView(group.frame(), &cell) : group.frame();
    frame.origin.x += cellRect.origin.x;
    frame.origin.y += cellRect.origin.y;
    return tileRectContains(frame, point);
}

RefPtr<KPGlanceGroupView> KPActionsViewV2::glanceGroupViewWithWorkflow(View& cell, Point tapPoint, Rect cellRect)
{
    RefPtr<KPGlanceGroupView> found;
    findWorkflowGroup(cell, cell, tapPoint, cellRect, found);
    return found;
}

RefPtr<Dictionary> KPActionsViewV2::argumentsForGlanceGroup(const KPGlanceGroupView& view)
{
    const RefPtr<KPGlanceGroup>& group = view.glanceGroup();
    RefPtr<Array> list = group ? group->argumentList() : nullptr;
    // No arguments gives null, whereas a list whose elements are all skipped below gives an empty
    // dictionary.
    if (!list || list->isEmpty())
        return nullptr;
    auto arguments = Dictionary::create();
    for (const auto& element : *list) {
        auto* argument = element.as<KPNamedValue>();
        if (!argument)
            continue;
        String name = KPAction::variableNameForString(argument->name());
        if (!name.isEmpty())
            arguments->set(Value(name), Value(argument->value()));
    }
    return arguments;
}

void KPActionsViewV2::performActionOnTap(const RefPtr<KPActionBase>& action, Point tapPoint, Rect cellRect, KPActionCellBase* cell, IndexPath path)
{
    KPActionsViewDelegate* delegate = actionsViewDelegate();
    if (!delegate || !action)
        return;
    // Anything that is not a `KPAction` is treated as a folder and opened.
    RefPtr<KPAction> plain = Value(action).asRef<KPAction>();
    if (!plain) {
        delegate->actionsViewOpenFolder(*this, action, path);
        return;
    }
    RefPtr<KPTasks> workflow;
    RefPtr<Dictionary> arguments;
    auto* tile = dynamic_cast<KPActionCellV2*>(cell);
    if (tile && tile->actionCellView().glance()) {
        // `findWorkflowGroup` returns only groups with a glance group and a workflow uid, so
        // neither is checked again. If no group was hit, workflow and arguments stay null and the
        // delegate gets the action alone.
        if (auto group = glanceGroupViewWithWorkflow(*tile, tapPoint, cellRect)) {
            workflow = plain->workflowByUID(group->glanceGroup()->workflowUID());
            arguments = argumentsForGlanceGroup(*group);
        }
    }
    delegate->actionsViewPerformAction(*this, plain, workflow, arguments);
}
