// The launcher grid's drag: lift, live reordering, folders opened and closed on the way, pages turned
// at the edges, and the drop.
#include "launcher/KPActionsView.h"

#include "launcher/KPActionCellBase.h"
#include "launcher/KPActionCellView.h"
#include "launcher/KPActionsReordering.h"
#include "launcher/KPActionsViewDelegate.h"
#include "loop/RunLoop.h"
#include "model/KPAction.h"
#include "model/KPActionEntry.h"
#include "model/KPActionFolder.h"
#include "model/KPDataSource.h"
#include "runtime/Array.h"
#include "runtime/Dictionary.h"
#include "runtime/Log.h"
#include "ui/PageControl.h"
#include "ui/PanGestureRecognizer.h"
#include "ui/ViewAnimation.h"

using namespace Orvex;

namespace {

constexpr double reorderDelay = 0.35;
constexpr double openFolderDelay = 1;
// Also the duration of the flight home when a drop is refused.
constexpr double closeFolderDelay = 0.2;
// The timer stops itself when it turns a page and is armed again 0.5 seconds later, so a finger
// held at the edge turns a page about every 2 seconds.
constexpr double autoScrollInterval = 1.5;
constexpr double autoScrollZone = 15;
// A finger this far inside a folder's place opens the folder rather than reordering.
constexpr double folderCentreInset = 16;

// Left and top edges belong to the rectangle, right and bottom edges do not, so a point on the
// border of two adjoining places lies in one of them. A negative width or height contains no
// point.
bool containsPoint(const Rect& rect, Point point)
{
    return point.x >= rect.origin.x && point.y >= rect.origin.y && point.x < rect.origin.x + rect.size.width
        && point.y < rect.origin.y + rect.size.height;
}

// A negative inset grows the rectangle. A place of 60 by 60 inset by 16 leaves a centre of 28 by
// 28; a side below 32 turns negative, and then no point counts as the centre.
Rect insetRect(const Rect& rect, double inset)
{
    return { { rect.origin.x + inset, rect.origin.y + inset }, { rect.size.width - 2 * inset, rect.size.height - 2 * inset } };
}

// Null is allowed and is not a folder, since the cast of a null pointer gives null.
bool isActionFolder(const KPActionBase* action)
{
    return dynamic_cast<const KPActionFolder*>(action);
}

RefPtr<KPActionEntry> entryWithUID(const Dictionary& map, const String& uid)
{
    RefPtr<Array> keys = map.allKeys();
    for (const auto& key : *keys) {
        if (RefPtr<KPActionEntry> entry = map.get(key).asRef<KPActionEntry>(); entry && entry->actionUID() == uid)
            return entry;
    }
    return nullptr;
}

} // namespace

// MARK: Slot maps

RefPtr<Dictionary> KPActionsView::reorderedActionsBySlot()
{
    // Null outside a drag: callers take that as the sign to read the stored slots instead.
    if (!m_draggedAction || !m_source)
        return nullptr;
    if (!m_actionFolder) {
        if (!m_reorderedTopLevel) {
            // The copy is made on first use and then kept, so the drag rearranges the copy and the
            // source's own map stays as it was until the drop. Callers get the kept map itself,
            // and edits to it show in the grid's arrangement.
            RefPtr<Dictionary> slots = m_source->actionsBySlot();
            m_reorderedTopLevel = slots ? slots->mutableCopy() : Dictionary::create();
        }
        return m_reorderedTopLevel;
    }
    // A reference into the map of folders: the assignment below stores the copy under the folder's
    // uid, so each folder visited during one drag keeps an arrangement of its own.
    auto& map = m_reorderedFolders[m_actionFolder->uid()];
    if (!map) {
        RefPtr<Dictionary> topLevel = m_source->actionsBySlot();
        // A folder's slots hang on its entry in the stored top level, not in the live one. A
        // folder with no entry there starts with an empty arrangement.
        RefPtr<KPActionEntry> folderEntry = topLevel ? entryWithUID(*topLevel, m_actionFolder->uid()) : nullptr;
        RefPtr<Dictionary> slots = folderEntry ? folderEntry->actionsBySlot() : nullptr;
        map = slots ? slots->mutableCopy() : Dictionary::create();
    }
    return map;
}

void KPActionsView::setReorderedActionsBySlot(RefPtr<Dictionary> map)
{
    if (!m_draggedAction)
        return;
    if (m_actionFolder)
        m_reorderedFolders[m_actionFolder->uid()] = std::move(map);
    else
        m_reorderedTopLevel = std::move(map);
}

// Looks in the arrangement of the shown container first, then among all entries of the source. The
// second search is needed once a folder was opened or closed on the way: the entry has been taken
// out of the old arrangement and is not yet in the new one.
RefPtr<KPActionEntry> KPActionsView::draggedEntry()
{
    if (!m_draggedAction || !m_source)
        return nullptr;
    if (auto map = reorderedActionsBySlot()) {
        if (auto entry = entryWithUID(*map, m_draggedAction->uid()))
            return entry;
    }
    RefPtr<Array> entries = m_source->allActionEntries();
    for (const auto& item : entries ? *entries : *Array::create()) {
        if (RefPtr<KPActionEntry> entry = item.asRef<KPActionEntry>(); entry && entry->actionUID() == m_draggedAction->uid())
            return entry;
    }
    return nullptr;
}

// Edits the kept arrangement in place. The keys are listed beforehand and the loop ends at the
// first match, so the removal does not disturb the iteration.
void KPActionsView::removeActionEntryFromReorderedActionsBySlot()
{
    auto map = reorderedActionsBySlot();
    if (!map)
        return;
    RefPtr<Array> keys = map->allKeys();
    for (const auto& key : *keys) {
        auto* entry = map->get(key).as<KPActionEntry>();
        if (entry && entry->actionUID() == m_draggedAction->uid()) {
            map->remove(key);
            return;
        }
    }
}

int32_t KPActionsView::shownSlotForAction(const KPActionBase* action)
{
    if (!action || !m_source)
        return -1;
    // During a drag the items stand where the live arrangement put them, not at their stored slots.
    RefPtr<Dictionary> map = m_draggedAction ? reorderedActionsBySlot() : nullptr;
    if (!map)
        return m_source->slotForAction(action);
    RefPtr<Array> keys = map->allKeys();
    for (const auto& key : *keys) {
        auto* entry = map->get(key).as<KPActionEntry>();
        if (entry && entry->actionUID() == action->uid())
            return KPActionsReordering::slotOfKey(key);
    }
    // Reached, for example, when the dragged action was taken out of this arrangement because a
    // folder opened or closed.
    return -1;
}

// MARK: The gesture

bool KPActionsView::dragShouldBegin(GestureRecognizer& recognizer)
{
    // A waiting drop belongs to the drag that made it: a second drag would take its place and be dropped by it.
    if (m_deferredDrop)
        return false;
    // The first touch chooses the action, but the finger must still be on that action's icon when
    // the drag is recognized; having slid off it by then, it starts no drag.
    RefPtr<KPActionBase> action = actionForPoint(recognizer.firstTouchLocationInView(this));
    return action && containsPoint(actionIconRectForAction(*action), recognizer.locationInView(this));
}

RefPtr<View> KPActionsView::createDraggedView(const RefPtr<KPActionBase>& action)
{
    auto view = make<KPActionCellView>();
    view->prepareForActionsView(*this, action, true);
    return view;
}

void KPActionsView::drag(GestureRecognizer& recognizer)
{
    Point p = recognizer.locationInView(this);
    Point first = recognizer.firstTouchLocationInView(this);
    std::optional<IndexPath> lifted = indexPathForSlotAtPoint(first);
    RefPtr<View> superview = this->superview();
    // Keeps the finger on the same spot of the tile. A touch at (110, 70) on a place at (100, 50)
    // gives an offset of (10, 20); with the finger at (200, 150) the tile's origin is (190, 130).
    // The frame is converted because the tile is added to the grid's superview, not to the grid.
    // Needs m_draggedView to be set.
    auto placeDraggedView = [&](Size size) {
        Rect frame { { p.x - m_dragOffset.width, p.y - m_dragOffset.height }, size };
        m_draggedView->setFrame(superview ? convertRectToView(frame, superview.get()) : frame);
    };
    switch (recognizer.state()) {
    case GestureRecognizer::State::Began: {
        RefPtr<KPActionBase> action = lifted ? actionForIndexPath(*lifted) : nullptr;
        if (!action)
            break;
        // The finger starts inside the grid, so the first time it leaves may already start closing
        // the folder.
        m_closeFolderReady = true;
        Rect frame = itemFrame(*lifted);
        m_dragOffset = { first.x - frame.origin.x, first.y - frame.origin.y };
        m_draggedItemCount = -1;
        // The tile is prepared before m_draggedAction is set, so draggedAction() does not yet name
        // this action while the tile is built.
        m_draggedView = createDraggedView(action);
        placeDraggedView(frame.size);
        m_draggedAction = action;
        // The starting place counts as already arranged: resting on it again changes nothing.
        m_reorderedIndexPath = lifted;
        // The grid now shows the places of the live arrangement rather than full pages.
        reloadData();
        if (superview)
            superview->addSubview(m_draggedView);
        checkAutoScrollForLocation(p);
        break;
    }
    case GestureRecognizer::State::Changed:
        if (m_draggedView) {
            placeDraggedView(m_draggedView->frame().size);
            setHighlightedActionForLocation(p);
            std::optional<IndexPath> target = indexPathForSlotAtPoint(p);
            RefPtr<KPActionBase> under = target ? actionForIndexPath(*target) : nullptr;
            // Over the centre of a folder the places hold still so that the folder can open or
            // take the drop; on its rim they make room as elsewhere. A dragged folder cannot go
            // into another folder, so for it the centre is no exception.
            if (under && isActionFolder(under.get()) && !isActionFolder(m_draggedAction.get())
                && containsPoint(insetRect(itemFrame(*target), folderCentreInset), p))
                stopReorderActionsTimer();
            else
                startReorderActionsTimer(target);
        }
        checkAutoScrollForLocation(p);
        startCloseFolderTimerForLocation(p);
        break;
    case GestureRecognizer::State::Ended:
    // A cancelled gesture is dropped like a finished one. The timers stop first, so that no
    // rearranging, page turn or folder closing fires into the drop.
    case GestureRecognizer::State::Cancelled:
        stopReorderActionsTimer();
        stopAutoScroll();
        stopCloseFolderTimer();
        dragEndedAtPoint(p, lifted);
        break;
    case GestureRecognizer::State::Failed:
        Log::write("failed");
        break;
    case GestureRecognizer::State::Possible:
        break;
    }
}

// MARK: Live reordering

void KPActionsView::startReorderActionsTimer(std::optional<IndexPath> path)
{
    // Without a path this only cancels: a finger over no place leaves the arrangement as it is.
    stopReorderActionsTimer();
    if (!path)
        return;
    WeakPtr<KPActionsView> weakSelf(this);
    IndexPath target = *path;
    m_reorderTimer = RunLoop::main().scheduleTimer(RunLoop::Seconds(reorderDelay), false, [weakSelf, target] {
        if (auto self = weakSelf.strongRef())
            self->reorderActions(target);
    });
}

void KPActionsView::stopReorderActionsTimer()
{
    m_reorderTimer.invalidate();
}

void KPActionsView::reorderActions(IndexPath target)
{
    // An empty place needs no room made, so resting there moves nothing; the drop alone puts the
    // action in it.
    if (!actionForIndexPath(target) || (m_reorderedIndexPath && m_reorderedIndexPath->item() == target.item()))
        return;
    auto map = reorderedActionsBySlot();
    if (!map)
        return;
    // Done while the old arrangement still stands, since the highlight's place is looked up in it.
    // This also cancels a folder about to open.
    setHighlightedAction(nullptr);
    auto count = int32_t(numberOfItemsInSection(*this, 0));
    // Stays empty when the action came in from another container, as openFolder and closeFolder
    // forget its place; there is then no old place to give up.
    std::optional<int32_t> from;
    if (m_reorderedIndexPath)
        from = int32_t(m_reorderedIndexPath->item());
    auto result = KPActionsReordering::reorder(*map, count, from, int32_t(target.item()), draggedEntry());
    m_reorderedIndexPath = target;
    setReorderedActionsBySlot(result.slotMap);
    int32_t remaining = dragPlaceCount(KPActionsReordering::itemCount(*result.slotMap));
    // Holds the count at its old value through the batch update, although the new arrangement may
    // already call for another number. Only the insertions below raise it, so count and reported
    // changes stay in step.
    m_draggedItemCount = count;
    WeakPtr<KPActionsView> weakSelf(this);
    performBatchUpdates(
        [&] {
            if (!result.insertions.empty()) {
                m_draggedItemCount += int64_t(result.insertions.size());
                std::vector<IndexPath> inserted;
                for (int32_t place : result.insertions)
                    inserted.push_back({ 0, size_t(place) });
                insertItemsAtIndexPaths(inserted);
            }
            for (const auto& [before, after] : result.moves)
                moveItemAtIndexPath({ 0, size_t(before) }, { 0, size_t(after) });
        },
        [weakSelf, count, remaining](bool) {
            // The update may finish after the drop; with no drag left there is no arrangement to
            // fit the places to.
            auto self = weakSelf.strongRef();
            if (!self || !self->m_draggedAction)
                return;
            int64_t shown = self->m_draggedItemCount;
            // Nothing was inserted and the new arrangement needs fewer places, so the tail goes:
            // with 32 shown and 16 remaining, places 31 down to 16 are deleted. The fixed count is
            // lifted inside the update, so that the count falls together with the deletions.
            if (remaining < count && shown == count) {
                self->performBatchUpdates([&] {
                    self->m_draggedItemCount = -1;
                    std::vector<IndexPath> deleted;
                    for (int32_t item = count - 1; item >= remaining; --item)
                        deleted.push_back({ 0, size_t(item) });
                    self->deleteItemsAtIndexPaths(deleted);
                });
                return;
            }
            self->m_draggedItemCount = -1;
            // The places now counted from the map differ from those the update left: show them afresh.
            if (shown != remaining)
                self->reloadData();
        });
}

// MARK: The drop

void KPActionsView::setAnimationInProgress(bool inProgress)
{
    m_animationInProgress = inProgress;
    if (inProgress || !m_deferredDrop)
        return;
    // The waiting drop is taken out and cleared before it runs, so that the member is free again
    // and dragShouldBegin no longer refuses a new drag.
    auto drop = std::move(m_deferredDrop);
    m_deferredDrop = nullptr;
    drop();
}

void KPActionsView::endDrag(bool reloadAll)
{
    // Cleared before the reload, so that the grid is drawn from the source and no longer from a
    // live arrangement. The floating view is left to the caller.
    m_draggedAction = nullptr;
    m_draggedItemCount = -1;
    m_reorderedTopLevel = nullptr;
    m_reorderedFolders.clear();
    m_reorderedIndexPath.reset();
    if (reloadAll)
        reload();
}

// A drop on an empty place, on the action's own place or outside all places settles here; one on a
// folder goes into it; one on another action, or of a folder on a folder, flies back. During an
// animation the whole decision is put off.
void KPActionsView::dragEndedAtPoint(Point point, std::optional<IndexPath> lifted)
{
    // Lets go of what was not written. While the drag is still under way the grid is reloaded, and
    // the next use copies the source's slots afresh.
    auto forgetArrangement = [this] {
        m_reorderedTopLevel = nullptr;
        m_reorderedFolders.clear();
        m_reorderedIndexPath.reset();
        if (m_draggedAction)
            reloadData();
    };
    if (m_animationInProgress && m_draggedView) {
        WeakPtr<KPActionsView> weakSelf(this);
        // The floating view and the dragged action stay set for the waiting drop, which works out
        // its target anew from the same point.
        m_deferredDrop = [weakSelf, point, lifted] {
            if (auto self = weakSelf.strongRef())
                self->dragEndedAtPoint(point, lifted);
        };
        forgetArrangement();
        return;
    }
    if (!m_draggedView || !m_draggedAction || !m_source) {
        forgetArrangement();
        return;
    }
    std::optional<IndexPath> dropped = indexPathForSlotAtPoint(point);
    RefPtr<KPActionBase> target = dropped ? actionForIndexPath(*dropped) : nullptr;
    // Live reordering may have put the dragged action itself under the finger; that place counts
    // as free.
    if (target == m_draggedAction)
        target = nullptr;
    RefPtr<KPActionBase> origin = m_source->actionFolderForAction(m_draggedAction.get());
    bool intoFolder = target && isActionFolder(target.get()) && !isActionFolder(m_draggedAction.get());
    if (!target || intoFolder) {
        m_draggedView->removeFromSuperview();
        m_draggedView = nullptr;
        RefPtr<KPActionBase> moved = m_draggedAction;
        if (intoFolder) {
            // The live arrangement is not written here: the action leaves for the folder, and null
            // is passed in place of the map.
            m_source->applyReordering(nullptr, m_actionFolder.get());
            m_source->moveAction(moved, -1, target.get());
        } else if (origin != m_actionFolder) {
            // The action comes from another container. Dropped on place 5 it gets slot 5, outside
            // all places the first free slot from 0. The arrangement is written before the move,
            // so the action arrives among neighbours that have already made room.
            int32_t slot = dropped ? int32_t(dropped->item()) : m_source->freeSlotFromIndex(0, m_actionFolder.get());
            m_source->applyReordering(reorderedActionsBySlot(), m_actionFolder.get());
            m_source->moveAction(moved, slot, m_actionFolder.get());
        } else if (dropped) {
            // Within one container the entry only changes its key: from slot 2 to an empty place
            // 7, key 2 is removed and key 7 set. Without the removal the action would stand in
            // both. The removal edits this same map.
            auto map = reorderedActionsBySlot();
            RefPtr<KPActionEntry> entry = draggedEntry();
            removeActionEntryFromReorderedActionsBySlot();
            if (entry)
                map->set(KPActionEntry::slotKey(int32_t(dropped->item())), Value(entry));
            m_source->applyReordering(map, m_actionFolder.get());
        }
        endDrag(true);
        updatePageCountLater();
    } else {
        stopCloseFolderTimer();
        RefPtr<View> flying = m_draggedView;
        RefPtr<View> superview = flying->superview();
        Rect home = flying->frame();
        if (lifted) {
            Rect frame = itemFrame(*lifted);
            home = superview ? convertRectToView(frame, superview.get()) : frame;
        } else {
            // With no place to return to, the tile leaves to the left at the same height: from x
            // 120 it flies to -120.
            home.origin.x -= 2 * home.origin.x;
        }
        WeakPtr<KPActionsView> weakSelf(this);
        ViewAnimation::animate(closeFolderDelay, [&] { flying->setFrame(home); }, [weakSelf, flying](bool) {
            flying->removeFromSuperview();
            auto self = weakSelf.strongRef();
            // If another floating view has taken over meanwhile, its drag must not be ended by
            // this flight.
            if (!self || self->m_draggedView != flying)
                return;
            self->m_draggedView = nullptr;
            self->endDrag(true);
        });
    }
    setHighlightedAction(nullptr);
    forgetArrangement();
}

// MARK: Folders on the way

void KPActionsView::setHighlightedAction(RefPtr<KPActionBase> action)
{
    // Moving about within the same folder returns here and leaves its timer running, so the folder
    // opens 1 second after the finger reached it, not after the last move.
    if (action == m_highlightedAction)
        return;
    RefPtr<KPActionBase> previous = std::move(m_highlightedAction);
    m_highlightedAction = std::move(action);
    auto count = int32_t(numberOfItemsInSection(*this, 0));
    std::vector<IndexPath> changed;
    // Null has slot -1 and is skipped, as is a slot beyond the places shown, which cannot be
    // reloaded.
    for (const auto* each : { previous.get(), m_highlightedAction.get() }) {
        int32_t slot = shownSlotForAction(each);
        if (slot >= 0 && slot < count)
            changed.push_back({ 0, size_t(slot) });
    }
    if (!changed.empty())
        reloadItemsAtIndexPaths(changed);
    m_openFolderTimer.invalidate();
    // Only a drag rests on a folder to open it; a highlight that shows where an action is opens nothing.
    if (m_draggedAction && isActionFolder(m_highlightedAction.get())) {
        WeakPtr<KPActionsView> weakSelf(this);
        m_openFolderTimer = RunLoop::main().scheduleTimer(RunLoop::Seconds(openFolderDelay), false, [weakSelf] {
            if (auto self = weakSelf.strongRef())
                self->openHighlightedFolder();
        });
    }
}

void KPActionsView::setHighlightedActionForLocation(Point point)
{
    RefPtr<KPActionBase> under = actionForPoint(point);
    bool folder = under && isActionFolder(under.get()) && !isActionFolder(m_draggedAction.get());
    setHighlightedAction(folder ? under : nullptr);
}

void KPActionsView::openHighlightedFolder()
{
    RefPtr<KPActionBase> folder = m_highlightedAction;
    if (!folder || !m_source)
        return;
    // The place is looked up now, while the arrangement still holds it; the opening itself waits
    // for a later turn of the run loop. A folder not shown here is opened without a path.
    int32_t slot = shownSlotForAction(folder.get());
    std::optional<IndexPath> path;
    if (slot >= 0)
        path = IndexPath { 0, size_t(slot) };
    WeakPtr<KPActionsView> weakSelf(this);
    RunLoop::main().post([weakSelf, folder, path] {
        if (auto self = weakSelf.strongRef())
            self->openFolder(folder, path);
    });
}

void KPActionsView::openFolder(const RefPtr<KPActionBase>& folder, std::optional<IndexPath> path)
{
    // The clearing must come before the delegate call: it acts on the arrangement of the container
    // now shown, and the delegate may switch to the folder. Otherwise the dragged action would
    // stay behind in the old arrangement.
    m_reorderedIndexPath.reset();
    removeActionEntryFromReorderedActionsBySlot();
    stopReorderActionsTimer();
    if (m_draggedAction)
        reloadData();
    if (m_delegate)
        m_delegate->actionsViewOpenFolder(*this, folder, path);
}

void KPActionsView::startCloseFolderTimerForLocation(Point point)
{
    // The negative inset widens the grid on all sides: with an inset of 5 and a width of 320, x
    // from -5 up to 325 still counts as inside.
    Rect area = insetRect(bounds(), -m_autoscrollInset);
    bool inside = containsPoint(area, point);
    // Until the finger has once been inside, being outside closes nothing.
    if (!m_closeFolderReady) {
        m_closeFolderReady = inside;
        return;
    }
    if (inside)
        stopCloseFolderTimer();
    else
        startCloseFolderTimer();
}

void KPActionsView::startCloseFolderTimer()
{
    // A running timer is left alone, so moving on outside the grid does not put off the closing.
    // The top level has nothing to close.
    if (m_closeFolderTimer.isValid() || !m_actionFolder)
        return;
    WeakPtr<KPActionsView> weakSelf(this);
    m_closeFolderTimer = RunLoop::main().scheduleTimer(RunLoop::Seconds(closeFolderDelay), false, [weakSelf] {
        if (auto self = weakSelf.strongRef())
            self->closeFolder();
    });
}

void KPActionsView::stopCloseFolderTimer()
{
    m_closeFolderTimer.invalidate();
}

void KPActionsView::closeFolder()
{
    // Done while m_actionFolder still names the folder being left, so the entry goes from that
    // folder's arrangement. The delegate is told on a later turn of the run loop and is checked
    // again then.
    m_reorderedIndexPath.reset();
    removeActionEntryFromReorderedActionsBySlot();
    stopReorderActionsTimer();
    if (m_draggedAction)
        reloadData();
    WeakPtr<KPActionsView> weakSelf(this);
    RunLoop::main().post([weakSelf] {
        if (auto self = weakSelf.strongRef(); self && self->m_delegate)
            self->m_delegate->actionsViewCloseFolder(*self);
    });
}

// MARK: Turning pages at the edges

Rect KPActionsView::leadingAutoScrollBounds() const
{
    Rect shown = bounds();
    // The bounds' origin follows the scrolling. On page 1 of a grid 320 wide, with an inset of 5,
    // the strip runs from x 315 to 335: 5 beyond the page and 15 inside it.
    return { { shown.origin.x - m_autoscrollInset, 0 }, { m_autoscrollInset + autoScrollZone, shown.size.height } };
}

Rect KPActionsView::trailingAutoScrollBounds() const
{
    Rect shown = bounds();
    // In the same example page 1 ends at x 640, and the strip runs from 625 to 645.
    return { { shown.origin.x + shown.size.width - autoScrollZone, 0 }, { m_autoscrollInset + autoScrollZone, shown.size.height } };
}

bool KPActionsView::canAutoScrollLeading() const
{
    return currentPage() > 0;
}

bool KPActionsView::canAutoScrollTrailing() const
{
    return currentPage() < pageCount() - 1;
}

void KPActionsView::checkAutoScrollForLocation(Point point)
{
    m_dragLocation = point;
    String running = m_autoScrollTimer.isValid() ? m_autoScrollTimer.userInfo().string() : String();
    auto startTimer = [&](const char* side, bool possible, const char* message, void (KPActionsView::*turn)()) {
        // A timer already running for this side goes on, so small moves within the strip do not
        // put off the page turn.
        if (running == side || !possible)
            return;
        stopAutoScroll();
        Log::write(message);
        WeakPtr<KPActionsView> weakSelf(this);
        // The call through the member pointer is virtual, so a grid kind that overrides the page
        // turn gets its own version.
        m_autoScrollTimer = RunLoop::main().scheduleTimer(RunLoop::Seconds(autoScrollInterval), true, [weakSelf, turn] {
            if (auto self = weakSelf.strongRef())
                (self.get()->*turn)();
        }, Value(String(side)));
    };
    if (containsPoint(leadingAutoScrollBounds(), point))
        startTimer("leading", canAutoScrollLeading(), "Leading - start timer", &KPActionsView::decrementPageOnDrag);
    else if (containsPoint(trailingAutoScrollBounds(), point))
        startTimer("trailing", canAutoScrollTrailing(), "Trailing - start timer", &KPActionsView::incrementPageOnDrag);
    else
        stopAutoScroll();
}

void KPActionsView::stopAutoScroll()
{
    if (!m_autoScrollTimer.isValid())
        return;
    m_autoScrollTimer.invalidate();
    Log::write("stop timer");
}

void KPActionsView::incrementPageOnDrag()
{
    stopAutoScroll();
    // Checked again because the page or the number of pages may have changed since the timer was
    // started.
    if (currentPage() < pageCount() - 1)
        updatePageOnDrag(1);
}

void KPActionsView::decrementPageOnDrag()
{
    stopAutoScroll();
    if (currentPage() > 0)
        updatePageOnDrag(-1);
}

void KPActionsView::updatePageOnDrag(int32_t step)
{
    setCurrentPage(currentPage() + step, true);
    WeakPtr<KPActionsView> weakSelf(this);
    // A finger held still sends no further moves, so the edge is checked again from here. The page
    // has moved under it, which shifts its place in the grid by one width: 630 on page 1 becomes
    // 950, inside the trailing strip of page 2 (945 to 965), and the timer starts again.
    RunLoop::main().postAfter(RunLoop::Seconds(0.5), [weakSelf, step] {
        if (auto self = weakSelf.strongRef(); self && self->m_draggedAction)
            self->checkAutoScrollForLocation({ self->m_dragLocation.x + step * self->frame().size.width, self->m_dragLocation.y });
    });
}
