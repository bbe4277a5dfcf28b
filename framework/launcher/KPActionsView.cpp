/*
 * Shows a data source's actions as a grid of horizontally turned pages and passes what the user
 * does with them to a delegate. An index path's item number is the slot, so taps, cells and page
 * turns all go through the same slot arithmetic. The page control holds the page count the grid is
 * laid out with; it is compared with the count the source calls for, and a difference reloads the
 * cells. While an action is dragged, cells come from the rearranged slot map instead of the
 * source. Colors and some settings are cached, and are dropped or updated when what they derive
 * from changes.
 */
#include "launcher/KPActionsView.h"

#include "engine/KPTasks.h"
#include "launcher/KPActionCellBase.h"
#include "launcher/KPActionCell.h"
#include "launcher/KPActionCellV2.h"
#include "launcher/KPActionsReordering.h"
#include "launcher/KPActionsViewDelegate.h"
#include "launcher/KPActionsViewMetrics.h"
#include "launcher/KPCustomIcon.h"
#include "launcher/KPPulldownSearchView.h"
#include "model/KPAction.h"
#include "model/KPActionEntry.h"
#include "model/KPActionFolder.h"
#include "model/KPAppActionIcon.h"
#include "model/KPAppDirectoryProvider.h"
#include "model/KPCustomActionIcon.h"
#include "model/KPDataSource.h"
#include "model/KPSettings.h"
#include "notify/NotificationCenter.h"
#include "runtime/Array.h"
#include "runtime/ClassBuilder.h"
#include "services/KPOrvexSupport.h"
#include "services/KPRefreshAppIconWorkerTask.h"
#include "loop/RunLoop.h"
#include "ui/AlertAction.h"
#include "ui/AlertController.h"
#include "ui/ImageView.h"
#include "ui/PageControl.h"
#include "ui/PagedFlowLayout.h"
#include "ui/PanGestureRecognizer.h"
#include "ui/TapGestureRecognizer.h"
#include "ui/Touch.h"
#include "ui/ViewAnimation.h"
#include "ui/Window.h"
#include "utilities/UIAlertControllerExtended.h"
#include "utilities/UIImageExtended.h"
#include "utilities/UIViewControllerExtended.h"
#include <cmath>

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPActionsView)

namespace {

// Side of the square that takes taps on a cell's close and share marks, whatever size the buttons
// themselves have.
constexpr double boxSide = 26;

// The left and top edges belong to the rectangle, the right and bottom ones do not, so a point on
// the border of two adjoining cells hits just one of them.
bool rectContains(const Rect& rect, Point point)
{
    return point.x >= rect.origin.x && point.y >= rect.origin.y && point.x < rect.origin.x + rect.size.width
        && point.y < rect.origin.y + rect.size.height;
}

} // namespace

KPActionsView::KPActionsView()
    : KPActionsView(Rect {})
{
}

// The layout given to the base is replaced in setUp() by the one m_layout keeps, whose insets and
// item size change later.
KPActionsView::KPActionsView(Rect frame)
    : CollectionView(frame, make<PagedFlowLayout>())
{
    setUp();
}

KPActionsView::~KPActionsView() = default;

void KPActionsView::setUp()
{
    m_layout = make<PagedFlowLayout>();
    m_layout->setScrollDirection(CollectionViewFlowLayout::ScrollDirection::Horizontal);
    m_layout->setSectionInset({ 4, 0, 0, 0 });
    m_layout->setMinimumInteritemSpacing(0);
    m_layout->setMinimumLineSpacing(0);
    m_layout->setItemSize(itemSize());
    setCollectionViewLayout(m_layout);
    setBackgroundColor(Color::create(0, 0, 0, 0));
    setAllowsSelection(true);
    setAlwaysBounceHorizontal(true);
    setPagingEnabled(true);
    setShowsHorizontalScrollIndicator(false);
    registerCell(KPActionCellBase::actionCellIdentifier, [] { return make<KPActionCell>(); });
    setDataSource(this);
    setDelegate(this);
    // The closures below are kept by objects the grid itself holds; a strong reference in them
    // would keep the grid alive for good.
    WeakPtr<KPActionsView> weakSelf(this);
    m_pageControl = make<PageControl>();
    m_pageControl->setNumberOfPages(getPageCount());
    m_pageControl->addTarget([weakSelf](Control&) {
        if (auto self = weakSelf.strongRef())
            self->pageControlChanged(true);
    }, ControlEvent::ValueChanged);

    m_tapRecognizer = make<TapGestureRecognizer>([weakSelf](GestureRecognizer& recognizer) {
        if (auto self = weakSelf.strongRef(); self && recognizer.state() == GestureRecognizer::State::Ended)
            self->tapAtPoint(recognizer.locationInView(self.get()));
    });
    addGestureRecognizer(m_tapRecognizer);
    m_dragRecognizer = make<PanGestureRecognizer>([weakSelf](GestureRecognizer& recognizer) {
        if (auto self = weakSelf.strongRef())
            self->drag(recognizer);
    });
    m_dragRecognizer->shouldBegin = [weakSelf](GestureRecognizer& recognizer) {
        auto self = weakSelf.strongRef();
        return self && self->dragShouldBegin(recognizer);
    };
    // Dragging belongs to edit mode: setEditingMode() switches this recognizer on and off.
    m_dragRecognizer->setEnabled(false);
    addGestureRecognizer(m_dragRecognizer);
    panGestureRecognizer().requireGestureRecognizerToFail(m_dragRecognizer);
    // Scrolling begins as soon as a finger moves, before the drag could fail: it leaves a lifted icon
    // to the drag.
    panGestureRecognizer().shouldBegin = [weakSelf](GestureRecognizer& recognizer) {
        auto self = weakSelf.strongRef();
        return !self || !self->m_dragRecognizer->isEnabled() || !self->dragShouldBegin(recognizer);
    };
    // A tap counts only once the drag has failed, so that picking up an icon is not also taken as
    // a tap on it.
    m_tapRecognizer->requireGestureRecognizerToFail(m_dragRecognizer);

    // Both are posted from any thread: the grid hears them on the main loop, with the text they carry.
    auto observe = [weakSelf](const char* name, void (KPActionsView::*handler)(const String&)) {
        return NotificationCenter::defaultCenter().addObserver(name, [weakSelf, handler](const Notification& notification) {
            String text = notification.object().isString() ? notification.object().string() : String();
            RunLoop::main().post([weakSelf, handler, text] {
                if (auto self = weakSelf.strongRef())
                    (self.get()->*handler)(text);
            });
        });
    };
    m_appIconObserver = observe(KPRefreshAppIconWorkerTask::appIconRefreshedNotification, &KPActionsView::appIconRefreshed);
    m_settingsObserver = observe(KPSettings::notificationSettings, &KPActionsView::settingsChanged);
    // Only an app project gets the search glyph; the other methods therefore check m_searchView
    // before they use it.
    if (KPOrvexSupport::orvexSupport()->projectType() == KPProjectTypeApp) {
        m_searchView = make<KPPulldownSearchView>();
        addSubview(m_searchView);
        // The glyph grows as the first row is pulled down below it.
        setAlwaysBounceVertical(true);
    }
}

// MARK: Content

void KPActionsView::setActionDataSource(KPDataSource* source)
{
    if (source == m_source)
        return;
    m_source = source;
    reload();
    // Reloads a second time only if the new source needs a different number of pages.
    updatePageCount();
}

void KPActionsView::setActionFolder(RefPtr<KPActionBase> folder)
{
    if (folder == m_actionFolder)
        return;
    m_actionFolder = std::move(folder);
    // The highlight and the readiness to close belong to the folder shown before, so they do not
    // carry over.
    m_highlightedAction = nullptr;
    m_closeFolderReady = false;
    // The item size depends on isFolder(), so it is worked out again before the cells are
    // reloaded.
    m_layout->setItemSize(itemSize());
    reload();
    updatePageCount();
}

void KPActionsView::reload()
{
    reloadData();
}

void KPActionsView::refresh()
{
    // Unlike reload(), which only asks for the cells again, this first has the source bring its
    // own content up to date.
    if (m_source)
        m_source->refresh();
    reload();
}

int32_t KPActionsView::dragPlaceCount(int32_t places) const
{
    // Rounds up to whole pages: with 12 places a page, 13 places give 24, or 36 if the page
    // control already counts three pages.
    int32_t size = std::max(pageSize(), 1);
    // Every page the edges can turn to keeps its places, so that an action can be dropped there.
    return std::max((places + size - 1) / size, std::max(pageCount(), 1)) * size;
}

int32_t KPActionsView::pageSize() const
{
    return m_pageSizeOverride.value_or(KPActionsViewMetrics::defaultPageSize(isFolder()));
}

Size KPActionsView::itemSize() const
{
    return KPActionsViewMetrics::classicItemSize(isFolder(), bounds().size);
}

RefPtr<KPActionBase> KPActionsView::actionForIndexPath(IndexPath path) const
{
    // During a drag the slots are those of the rearranged map, so cells and hit tests follow what
    // is on screen while the source still has the old order. An empty slot gives null in both
    // cases.
    if (m_draggedAction) {
        auto map = const_cast<KPActionsView*>(this)->reorderedActionsBySlot();
        auto* entry = map ? map->get(KPActionEntry::slotKey(int32_t(path.item()))).as<KPActionEntry>() : nullptr;
        return entry ? entry->action() : nullptr;
    }
    return m_source ? m_source->actionBySlot(int32_t(path.item()), m_actionFolder.get()) : nullptr;
}

Rect KPActionsView::itemFrame(IndexPath path)
{
    auto attributes = layoutAttributesForItemAtIndexPath(path);
    return attributes ? attributes->frame : Rect {};
}

std::optional<IndexPath> KPActionsView::indexPathForSlotAtPoint(Point point)
{
    double width = bounds().size.width;
    if (width <= 0)
        return std::nullopt;
    // Only the items of the page under the point are searched. At a width of 320 and 12 items a
    // page, x = 700 lies on page 2 and items 24 to 35 are tried. A point left of the first page
    // gives page -1 and an empty range, hence no slot.
    auto page = int32_t(std::floor(point.x / width));
    int32_t count = int32_t(numberOfItemsInSection(*this, 0));
    for (int32_t item = std::max(0, page * pageSize()); item < std::min(count, (page + 1) * pageSize()); ++item) {
        auto attributes = layoutAttributesForItemAtIndexPath({ 0, size_t(item) });
        if (attributes && rectContains(attributes->frame, point))
            return IndexPath { 0, size_t(item) };
    }
    // A point in the inset or beside the cells hits no slot; tapAtPoint() takes that as a tap on
    // the background.
    return std::nullopt;
}

RefPtr<KPActionBase> KPActionsView::actionForPoint(Point point)
{
    auto path = indexPathForSlotAtPoint(point);
    return path ? actionForIndexPath(*path) : nullptr;
}

Rect KPActionsView::cellRectForAction(const KPActionBase& action)
{
    // The slot comes from the source even during a drag, so this is the place before any
    // rearranging. With no source, or for an action without a slot, the rectangle is empty.
    int32_t slot = m_source ? m_source->slotForAction(&action) : -1;
    auto attributes = slot >= 0 ? layoutAttributesForItemAtIndexPath({ 0, size_t(slot) }) : std::nullopt;
    return attributes ? attributes->frame : Rect {};
}

Rect KPActionsView::actionIconRectForAction(const KPActionBase& action)
{
    Rect cell = cellRectForAction(action);
    int32_t slot = m_source ? m_source->slotForAction(&action) : -1;
    auto* shown = slot >= 0 ? dynamic_cast<KPActionCellBase*>(CollectionView::cellForItemAtIndexPath({ 0, size_t(slot) }).get()) : nullptr;
    // No cell may exist for a slot that is scrolled out of view; the whole cell's rectangle then
    // stands in for the icon's.
    if (!shown)
        return cell;
    Rect icons = shown->iconsFrame();
    // The icon's frame is relative to its cell and is moved into the grid's coordinates here.
    return { { cell.origin.x + icons.origin.x, cell.origin.y + icons.origin.y }, icons.size };
}

bool KPActionsView::isNewAction(const String& uid) const
{
    return m_source && m_source->isNewAction(uid);
}

// MARK: Pages

int32_t KPActionsView::getPageCount() const
{
    int32_t maxSlot = m_source ? m_source->getMaxSlotForFolder(m_actionFolder.get()) : 0;
    int32_t used = maxSlot + 1;
    int32_t size = std::max(pageSize(), 1);
    // Counts the pages in use, rounded up, and one more to grow into. With 12 places a page, a
    // highest slot of 11 gives 1 + 0 + 1 = 2 pages, and a highest slot of 12 gives 1 + 1 + 1 = 3.
    return used / size + (used % size ? 1 : 0) + 1;
}

int32_t KPActionsView::pageCount() const
{
    // The count the grid is laid out with; it can lag behind getPageCount() until
    // updatePageCount() is called.
    return m_pageControl->numberOfPages();
}

void KPActionsView::updatePageCount()
{
    int32_t count = getPageCount();
    if (count == m_pageControl->numberOfPages())
        return;
    // The number of items is derived from the page control, so the control must have the new count
    // before the cells are reloaded.
    m_pageControl->setNumberOfPages(count);
    reload();
}

void KPActionsView::updatePageCountLater()
{
    WeakPtr<KPActionsView> weakSelf(this);
    RunLoop::main().postAfter(RunLoop::Seconds(0.5), [weakSelf] {
        if (auto self = weakSelf.strongRef())
            self->updatePageCount();
    });
}

int32_t KPActionsView::currentPage() const
{
    return m_pageControl->currentPage();
}

// The page control is set first because pageControlChanged() reads the page back from it to find
// the offset.
void KPActionsView::setCurrentPage(int32_t page, bool animated)
{
    m_pageControl->setCurrentPage(page);
    pageControlChanged(animated);
}

void KPActionsView::pageControlChanged(bool animated)
{
    // The pages just counted may not be laid out yet: the offset is kept within the laid out content.
    layoutIfNeeded();
    // Page 2 at a width of 320 scrolls to x = 640; the vertical offset stays as it is.
    setContentOffset({ currentPage() * bounds().size.width, contentOffset().y }, animated);
}

int32_t KPActionsView::freePage() const
{
    int32_t slot = m_source ? m_source->freeSlotFromIndex(0, m_actionFolder.get()) : 0;
    // The division turns a slot into its page: with 12 places a page, free slot 26 lies on page 2.
    return slot / std::max(pageSize(), 1);
}

void KPActionsView::scrollToFreePage()
{
    // Outside edit mode there is nothing to place, so the grid goes back to its first page.
    setCurrentPage(m_editingMode ? freePage() : 0, true);
}

void KPActionsView::scrollToAction(const RefPtr<KPActionBase>& action, bool highlight)
{
    if (!action || !m_source)
        return;
    int32_t slot = m_source->slotForAction(action.get());
    WeakPtr<KPActionsView> weakSelf(this);
    // The page is set without its own animation because the surrounding one moves it, and the
    // highlight waits until that has ended. An action without a slot leads to page 0.
    ViewAnimation::animate(0.5, [&] { setCurrentPage(std::max(slot, 0) / std::max(pageSize(), 1), false); },
        [weakSelf, action, highlight](bool) {
            if (auto self = weakSelf.strongRef(); self && highlight)
                self->toggleHighlightedAction(action);
        });
}

void KPActionsView::toggleHighlightedAction(const RefPtr<KPActionBase>& action)
{
    setHighlightedAction(action);
    WeakPtr<KPActionsView> weakSelf(this);
    // The highlight goes after two seconds, whichever action has it by then.
    m_highlightTimer = RunLoop::main().scheduleTimer(RunLoop::Seconds(2), false, [weakSelf] {
        if (auto self = weakSelf.strongRef())
            self->setHighlightedAction(nullptr);
    });
}

void KPActionsView::scrollViewDidEndDecelerating(ScrollView&)
{
    double width = frame().size.width;
    if (width <= 0)
        return;
    // Rounds to the nearest page: at a width of 320, an offset of 470 gives page 1 and 500 gives
    // page 2.
    auto page = int32_t(std::floor((contentOffset().x - width / 2) / width)) + 1;
    // Only the page control is set; going through setCurrentPage() would scroll the grid again
    // after it has come to rest.
    if (page != currentPage())
        m_pageControl->setCurrentPage(page);
}

// MARK: Gestures

void KPActionsView::touchesBegan(const Touch& touch)
{
    m_tapPoint = touch.locationInView(this);
    CollectionView::touchesBegan(touch);
}

void KPActionsView::setEditingMode(bool editing)
{
    // Stops a repeated call from reloading the grid and telling the delegate about a change that
    // did not happen.
    if (editing == m_editingMode)
        return;
    m_editingMode = editing;
    // Cells are prepared again so that they can show or drop what belongs to edit mode.
    reload();
    m_dragRecognizer->setEnabled(editing);
    if (m_delegate)
        m_delegate->actionsViewEditing(*this, editing);
}

// Sorts a tap by what lies under it: no slot ends edit mode, an empty slot may add an action, and
// a filled one is run or opened, or in edit mode removed, shared or edited.
void KPActionsView::tapAtPoint(Point point)
{
    auto path = indexPathForSlotAtPoint(point);
    if (!path) {
        setEditingMode(false);
        if (m_delegate)
            m_delegate->actionsViewTapAtPoint(*this, point);
        return;
    }
    RefPtr<KPActionBase> action = actionForIndexPath(*path);
    auto attributes = layoutAttributesForItemAtIndexPath(*path);
    Rect cell = attributes ? attributes->frame : Rect {};
    if (!m_delegate)
        return;
    if (m_editingMode && action) {
        auto* shown = dynamic_cast<KPActionCellBase*>(CollectionView::cellForItemAtIndexPath(*path).get());
        // The mark's origin is relative to the cell; it is moved to the grid's coordinates, where
        // the tapped point is, and given the fixed tap size.
        auto box = [&](const Rect& mark) { return Rect { { cell.origin.x + mark.origin.x, cell.origin.y + mark.origin.y }, { boxSide, boxSide } }; };
        // The order decides where the squares overlap: closing comes before sharing, and the rest
        // of the cell means editing. With sharing switched off in the settings, a tap on the share
        // mark edits as well.
        if (shown && rectContains(box(shown->closeButton().frame()), point)) {
            m_delegate->actionsViewRemoveAction(*this, action, *path);
        } else if (shown && rectContains(box(shown->shareButton().frame()), point) && KPSettings::getInstance().actionsSharingInEditMode()) {
            // What is no KPAction is treated as a folder, here and in the other handlers.
            if (RefPtr<KPAction> plain = Value(action).asRef<KPAction>())
                m_delegate->actionsViewShareAction(*this, plain, *path);
            else
                m_delegate->actionsViewShareActionFolder(*this, action, *path);
        } else if (rectContains(cell, point)) {
            m_delegate->actionsViewEditAction(*this, action, *path);
        }
        return;
    }
    if (!action) {
        if (m_editingMode)
            m_delegate->actionsViewAddActionAtIndexPath(*this, *path);
        else if (int64_t way = KPSettings::getInstance().createActionsOn(); way == 1)
            m_delegate->actionsViewAddActionAtIndexPath(*this, *path);
        else if (way == 0)
            askAddActionAtIndexPath(*path);
        return;
    }
    if (!rectContains(cell, point))
        return;
    performActionOnTap(action, point, cell, dynamic_cast<KPActionCellBase*>(CollectionView::cellForItemAtIndexPath(*path).get()), *path);
}

void KPActionsView::performActionOnTap(const RefPtr<KPActionBase>& action, Point, Rect, KPActionCellBase*, IndexPath path)
{
    if (!m_delegate)
        return;
    // A plain action goes to the delegate to be run; a folder is opened by the grid itself, from
    // the tapped place.
    if (RefPtr<KPAction> plain = Value(action).asRef<KPAction>())
        m_delegate->actionsViewPerformAction(*this, plain, nullptr, nullptr);
    else
        openFolder(action, path);
}

void KPActionsView::doubleTap(GestureRecognizer& recognizer)
{
    if (recognizer.state() == GestureRecognizer::State::Ended)
        doubleTapAtPoint(recognizer.locationInView(this));
}

void KPActionsView::longTap(GestureRecognizer& recognizer)
{
    // Acts as soon as the press is recognized, with the finger still down, whereas a double tap
    // acts at its end.
    if (recognizer.state() == GestureRecognizer::State::Began)
        longPressAtPoint(recognizer.locationInView(this));
}

void KPActionsView::setLongTapRecognizer(RefPtr<GestureRecognizer> recognizer)
{
    m_longTapRecognizer = std::move(recognizer);
    if (!m_longTapRecognizer)
        return;
    // In edit mode a press may be the start of a drag, so the long press waits until the drag has
    // failed.
    m_longTapRecognizer->requireGestureRecognizerToFail(m_dragRecognizer);
    // A press held long enough is not also a tap.
    m_tapRecognizer->requireGestureRecognizerToFail(m_longTapRecognizer);
}

bool KPActionsView::shouldHighlightItemAtIndexPath(CollectionView&, IndexPath path)
{
    RefPtr<KPActionBase> action = actionForIndexPath(path);
    // The cell lights up only if the finger first came down inside the action's rectangle; an
    // empty slot has no such condition.
    return !action || rectContains(cellRectForAction(*action), m_tapRecognizer->firstTouchLocationInView(this));
}

bool KPActionsView::shouldSelectItemAtIndexPath(CollectionView& view, IndexPath path)
{
    return shouldHighlightItemAtIndexPath(view, path);
}

RefPtr<ContextMenuConfiguration> KPActionsView::contextMenuConfigurationForItemAtIndexPath(CollectionView&, IndexPath path, Point)
{
    if (!m_delegate)
        return nullptr;
    RefPtr<KPActionBase> action = actionForIndexPath(path);
    auto configuration = action ? m_delegate->uiContextMenuConfigurationForAction(action) : nullptr;
    // Remembered for willPerformPreviewActionForMenuWithConfiguration(), which is not told the
    // index path. It changes only when a menu is really offered.
    if (configuration)
        m_previewedAction = action;
    return configuration;
}

RefPtr<ContextMenuConfiguration> KPActionsView::contextMenuConfigurationForItemsAtIndexPaths(
    CollectionView& view, const std::vector<IndexPath>& paths, Point point)
{
    return paths.empty() ? nullptr : contextMenuConfigurationForItemAtIndexPath(view, paths.front(), point);
}

void KPActionsView::willPerformPreviewActionForMenuWithConfiguration(CollectionView&, ContextMenuConfiguration&, ContextMenuAnimator& animator)
{
    WeakPtr<KPActionsView> weakSelf(this);
    // The action is run or its folder opened after the preview's animation, and the grid may be
    // gone by then, hence the weak reference.
    animator.addCompletion([weakSelf] {
        auto self = weakSelf.strongRef();
        RefPtr<KPActionBase> action = self ? self->m_previewedAction : nullptr;
        if (!action || !self->m_delegate)
            return;
        if (RefPtr<KPAction> plain = Value(action).asRef<KPAction>())
            self->m_delegate->actionsViewPerformAction(*self, plain, nullptr, nullptr);
        else
            self->openFolder(action, std::nullopt);
    });
}

void KPActionsView::doubleTapAtPoint(Point point)
{
    auto path = indexPathForSlotAtPoint(point);
    if (!path || !m_delegate)
        return;
    RefPtr<KPActionBase> action = actionForIndexPath(*path);
    if (m_editingMode) {
        if (!action)
            return;
        // In edit mode a single tap on a folder edits it, so the double tap is the way to open it
        // there.
        if (Value(action).asRef<KPAction>())
            m_delegate->actionsViewEditAction(*this, action, *path);
        else
            openFolder(action, *path);
        return;
    }
    if (!action) {
        // Value 2 is the double tap choice; with the others an empty slot ignores the double tap.
        if (KPSettings::getInstance().createActionsOn() == 2)
            m_delegate->actionsViewAddActionAtIndexPath(*this, *path);
        return;
    }
    m_delegate->actionsViewEditAction(*this, action, *path);
}

void KPActionsView::longPressAtPoint(Point point)
{
    auto path = indexPathForSlotAtPoint(point);
    RefPtr<KPActionBase> action = path ? actionForIndexPath(*path) : nullptr;
    if (!action || !m_delegate)
        return;
    // The setting picks the effect: 1 starts edit mode, 0 shares the action or folder, and with
    // other values the press does nothing.
    switch (KPSettings::getInstance().longPressAction()) {
    case 1:
        setEditingMode(true);
        break;
    case 0:
        if (RefPtr<KPAction> plain = Value(action).asRef<KPAction>())
            m_delegate->actionsViewShareAction(*this, plain, *path);
        else
            m_delegate->actionsViewShareActionFolder(*this, action, *path);
        break;
    default:
        break;
    }
}

void KPActionsView::askAddActionAtIndexPath(IndexPath path)
{
    WeakPtr<KPActionsView> weakSelf(this);
    auto alert = AlertController::create("Add Action", "Please choose a gesture to add new action", AlertController::Style::Alert);
    auto choose = [weakSelf, path](int64_t way) {
        return [weakSelf, path, way](AlertAction&) {
            // The choice is stored even if the grid has gone meanwhile. Cancel stores nothing, so
            // the next tap on an empty slot asks again.
            KPSettings::getInstance().setCreateActionsOn(way);
            auto self = weakSelf.strongRef();
            if (self && self->m_delegate)
                self->m_delegate->actionsViewAddActionAtIndexPath(*self, path);
        };
    };
    alert->addAction(AlertAction::create("Tap", AlertAction::Style::Default, choose(1)));
    alert->addAction(AlertAction::create("Double Tap", AlertAction::Style::Default, choose(2)));
    alert->addAction(AlertAction::create("Cancel", AlertAction::Style::Cancel));
    if (auto top = UIAlertControllerExtended::presentedViewController())
        UIViewControllerExtended::presentViewController(*top, alert);
}

// MARK: Look

RefPtr<Color> KPActionsView::textColorForBackground(const Color* background)
{
    // Dark text goes on light backgrounds: red 0.9, green 0.7 and blue 0.5 average 0.7, above 0.6,
    // and give black. A medium gray of 0.5, or no background at all, gives white.
    if (background && (background->red() + background->green() + background->blue()) / 3 > 0.6)
        return Color::create(0, 0, 0, 1);
    return Color::create(1, 1, 1, 1);
}

// A color that was set wins. Otherwise one is derived from the average color of the background
// image, or from the background color if there is no image, and cached because averaging an image
// on each call would be costly.
RefPtr<Color> KPActionsView::textColor() const
{
    if (m_textColor)
        return m_textColor;
    if (!m_derivedTextColor) {
        RefPtr<Color> background = m_backgroundImage ? UIImageExtended::averageColor(*m_backgroundImage) : backgroundColor();
        m_derivedTextColor = textColorForBackground(background.get());
    }
    return m_derivedTextColor;
}

void KPActionsView::setTextColor(RefPtr<Color> color)
{
    m_textColor = std::move(color);
    // Setting null goes back to a derived color, which is then worked out afresh.
    m_derivedTextColor = nullptr;
    if (m_searchView)
        m_searchView->setForegroundColor(m_textColor);
    updatePageControlColors();
    textColorChanged();
}

void KPActionsView::setBackgroundImage(RefPtr<Image> image)
{
    if (m_backgroundImageView)
        m_backgroundImageView->removeFromSuperview();
    m_backgroundImageView = nullptr;
    m_backgroundImage = std::move(image);
    if (m_backgroundImage) {
        m_backgroundImageView = make<ImageView>(m_backgroundImage);
        // The image lies in the grid like a cell does, but touches must go past it.
        m_backgroundImageView->setUserInteractionEnabled(false);
        m_backgroundImageView->setFrame(bounds());
        insertSubview(m_backgroundImageView, 0);
    }
    // The derived text color came from the old background; it has to be cleared before
    // textColorChanged() asks for it again.
    m_derivedTextColor = nullptr;
    textColorChanged();
}

void KPActionsView::updatePageControlColors()
{
    RefPtr<Color> color = textColor();
    m_pageControl->setCurrentPageIndicatorTintColor(color->withAlpha(0.8));
    m_pageControl->setPageIndicatorTintColor(color->withAlpha(0.2));
}

void KPActionsView::textColorChanged()
{
    // The plus icon is tinted with the text color and must be made anew for the cells reloaded
    // below.
    m_plusIcon = nullptr;
    ViewAnimation::animate(0.5, [this] {
        updatePageControlColors();
        reload();
    });
}

void KPActionsView::settingsChanged(const String& key)
{
    if (key == "roundActionIcons") {
        // This setting is cached in the grid, so the copy is renewed before the reload. The
        // decoration style is read from the settings on each call and needs only the reload.
        m_roundButtons = KPSettings::getInstance().roundActionIcons();
        reload();
    } else if (key == "actionDecorationStyle") {
        reload();
    }
}

void KPActionsView::appIconRefreshed(const String& appUID)
{
    if (!m_source)
        return;
    std::vector<IndexPath> changed;
    RefPtr<Array> entries = m_source->actionEntries();
    for (const auto& item : entries ? *entries : *Array::create()) {
        auto* entry = item.as<KPActionEntry>();
        RefPtr<KPActionBase> action = entry ? entry->action() : nullptr;
        RefPtr<KPAppActionIcon> icon = action ? Value(action->actionIcon()).asRef<KPAppActionIcon>() : nullptr;
        if (!icon || KPAppDirectoryProvider::appDirectory()->uid(icon->appDirectoryEntry()) != appUID)
            continue;
        // Clears the image the icon holds before its cell is reloaded; only the slots of the
        // matching app are reloaded, not the whole grid.
        icon->setIcon(nullptr);
        if (int32_t slot = m_source->slotForAction(action.get()); slot >= 0)
            changed.push_back({ 0, size_t(slot) });
    }
    if (!changed.empty())
        reloadItemsAtIndexPaths(changed);
}

int64_t KPActionsView::actionDecorationStyle() const
{
    return m_actionDecorationStyle.value_or(KPSettings::getInstance().actionDecorationStyle());
}

void KPActionsView::setActionDecorationStyle(int64_t style)
{
    // Compared with the style in effect: asking for the one the settings already give stores no
    // override, and the grid goes on following the settings.
    if (style == actionDecorationStyle())
        return;
    m_actionDecorationStyle = style;
    reload();
}

bool KPActionsView::showRoundButtons() const
{
    // Read from the settings on first use and kept, since every cell may ask for it;
    // settingsChanged() renews it.
    if (!m_roundButtons)
        m_roundButtons = KPSettings::getInstance().roundActionIcons();
    return *m_roundButtons;
}

RefPtr<KPActionIcon> KPActionsView::plusActionIcon() const
{
    if (!m_plusIcon) {
        auto icon = KPCustomActionIcon::iconWithFileName("746-plus-circle", textColor()->withAlpha(0.5), Color::create(0, 0, 0, 0));
        // Flat, so that the clear background stays clear: a glyph's gradient starts from an opaque
        // lighter colour, which for a clear one is black.
        icon->setFlat(true);
        m_plusIcon = icon;
    }
    return m_plusIcon;
}

// MARK: Cells and scrolling

size_t KPActionsView::numberOfItemsInSection(CollectionView&, size_t)
{
    if (m_draggedAction) {
        // A count of -1 means that none is fixed and the places are taken from the rearranged map:
        // a highest slot of 12 needs 14 places, which at 12 a page become 24.
        if (m_draggedItemCount != -1)
            return size_t(std::max<int64_t>(m_draggedItemCount, 0));
        auto map = reorderedActionsBySlot();
        return size_t(dragPlaceCount(map ? KPActionsReordering::itemCount(*map) : 1));
    }
    return size_t(std::max(pageCount(), 0)) * size_t(std::max(pageSize(), 0));
}

RefPtr<CollectionViewCell> KPActionsView::cellForItemAtIndexPath(CollectionView&, IndexPath path)
{
    auto cell = dequeueReusableCellWithReuseIdentifier(KPActionCellBase::actionCellIdentifier, path);
    if (auto* actionCell = dynamic_cast<KPActionCellBase*>(cell.get())) {
        RefPtr<KPActionBase> action = actionForIndexPath(path);
        // The dragged action is left out, so its cell does not show a highlight while it is moved.
        bool highlighted = action && action != m_draggedAction && action == m_highlightedAction;
        actionCell->prepareForActionsView(*this, action, false, highlighted);
    }
    return cell;
}

void KPActionsView::layoutSubviews()
{
    // The item size comes first because the spare height below is computed from it.
    m_layout->setItemSize(itemSize());
    auto columns = int32_t(std::max<int64_t>(KPActionsViewMetrics::defaultColumnCount(isFolder()), 1));
    // Rounded up, so that a last line that is not full still counts: 12 places in 5 columns take 3
    // lines.
    int32_t lines = (std::max(pageSize(), 1) + columns - 1) / columns;
    m_layout->setNbColumns(columns);
    m_layout->setNbLines(lines);
    // The flow under the pages fills a column with as many items as its height holds: the height below a
    // page's lines is left out, so that a column holds exactly the page's lines.
    double spare = bounds().size.height - 4 - lines * m_layout->itemSize().height;
    m_layout->setSectionInset({ 4, 0, std::max(spare, 0.0), 0 });
    // A turn of the device changes the page size: the pages follow before they are laid out.
    updatePageCount();
    CollectionView::layoutSubviews();
    // The background stays behind the cells and over the shown part of the pages as they scroll.
    if (m_backgroundImageView) {
        m_backgroundImageView->setFrame(bounds());
        sendSubviewToBack(*m_backgroundImageView);
    }
    if (m_searchView) {
        Size side = m_searchView->intrinsicContentSize();
        // Centered and directly above the content, so it comes into sight only when the grid is
        // pulled down.
        m_searchView->setFrame({ { (frame().size.width - side.width) / 2, -side.height }, { side.width, side.width } });
    }
}

void KPActionsView::willMoveToWindow(Window* window)
{
    CollectionView::willMoveToWindow(window);
    // A null window means the grid is being taken off the screen; its content is refreshed only
    // when it comes on.
    if (!window)
        return;
    refresh();
    updatePageCount();
}

void KPActionsView::didMoveToWindow()
{
    CollectionView::didMoveToWindow();
    // The colors and cells are renewed once the grid really is in a window.
    if (window())
        textColorChanged();
}

void KPActionsView::scrollViewDidScroll(ScrollView&)
{
    // The pull is how far the content has moved below its resting place: with a top inset of 20
    // and an offset of -80 it is 60, and at rest it is 0.
    if (m_searchView)
        m_searchView->setProgress(m_searchView->progressForPull(-adjustedContentInset().top - contentOffset().y));
}

void KPActionsView::scrollViewWillEndDragging(ScrollView&, Point, Point&)
{
    // The search opens when the finger lets go after a full pull; pulling and easing back below
    // 100 first does not open it.
    if (m_searchView && m_searchView->progress() >= 100 && m_delegate)
        m_delegate->actionsViewSearch(*this);
}
