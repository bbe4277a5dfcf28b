#include "launcher/KPActionsView.h"

#include "engine/KPTasks.h"
#include "launcher/KPActionCellBase.h"
#include "launcher/KPActionCell.h"
#include "launcher/KPActionsViewDelegate.h"
#include "launcher/KPActionsViewMetrics.h"
#include "launcher/KPCustomIcon.h"
#include "launcher/KPPulldownSearchView.h"
#include "model/KPAction.h"
#include "model/KPActionFolder.h"
#include "model/KPCustomActionIcon.h"
#include "model/KPDataSource.h"
#include "model/KPSettings.h"
#include "runtime/ClassBuilder.h"
#include "services/KPOrvexSupport.h"
#include "ui/AlertAction.h"
#include "ui/AlertController.h"
#include "ui/PagedFlowLayout.h"
#include "ui/TapGestureRecognizer.h"
#include "ui/Touch.h"
#include "utilities/UIAlertControllerExtended.h"
#include "utilities/UIImageExtended.h"
#include "utilities/UIViewControllerExtended.h"
#include <cmath>

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPActionsView)

namespace {

constexpr double boxSide = 26;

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
    m_pageSize = KPActionsViewMetrics::defaultPageSize(false);
    m_pageCount = getPageCount();
    WeakPtr<KPActionsView> weakSelf(this);
    m_tapRecognizer = make<TapGestureRecognizer>([weakSelf](GestureRecognizer& recognizer) {
        if (auto self = weakSelf.strongRef(); self && recognizer.state() == GestureRecognizer::State::Ended)
            self->tapAtPoint(recognizer.locationInView(self.get()));
    });
    addGestureRecognizer(m_tapRecognizer);
    if (KPOrvexSupport::orvexSupport()->projectType() == KPProjectTypeApp) {
        m_searchView = make<KPPulldownSearchView>();
        addSubview(m_searchView);
    }
}

// MARK: Content

void KPActionsView::setActionDataSource(KPDataSource* source)
{
    if (source == m_source)
        return;
    m_source = source;
    reload();
    updatePageCount();
}

void KPActionsView::setActionFolder(RefPtr<KPActionBase> folder)
{
    if (folder == m_actionFolder)
        return;
    m_actionFolder = std::move(folder);
    m_highlightedAction = nullptr;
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
    if (m_source)
        m_source->refresh();
    reload();
}

Size KPActionsView::itemSize() const
{
    return KPActionsViewMetrics::classicItemSize(isFolder(), bounds().size);
}

RefPtr<KPActionBase> KPActionsView::actionForIndexPath(IndexPath path) const
{
    return m_source ? m_source->actionBySlot(int32_t(path.item()), m_actionFolder.get()) : nullptr;
}

std::optional<IndexPath> KPActionsView::indexPathForSlotAtPoint(Point point)
{
    double width = bounds().size.width;
    if (width <= 0)
        return std::nullopt;
    auto page = int32_t(std::floor(point.x / width));
    int32_t count = int32_t(numberOfItemsInSection(*this, 0));
    for (int32_t item = std::max(0, page * m_pageSize); item < std::min(count, (page + 1) * m_pageSize); ++item) {
        auto attributes = layoutAttributesForItemAtIndexPath({ 0, size_t(item) });
        if (attributes && rectContains(attributes->frame, point))
            return IndexPath { 0, size_t(item) };
    }
    return std::nullopt;
}

RefPtr<KPActionBase> KPActionsView::actionForPoint(Point point)
{
    auto path = indexPathForSlotAtPoint(point);
    return path ? actionForIndexPath(*path) : nullptr;
}

Rect KPActionsView::cellRectForAction(const KPActionBase& action)
{
    int32_t slot = m_source ? m_source->slotForAction(&action) : -1;
    auto attributes = slot >= 0 ? layoutAttributesForItemAtIndexPath({ 0, size_t(slot) }) : std::nullopt;
    return attributes ? attributes->frame : Rect {};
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
    int32_t size = std::max(m_pageSize, 1);
    return used / size + (used % size ? 1 : 0) + 1;
}

void KPActionsView::updatePageCount()
{
    int32_t count = getPageCount();
    if (count == m_pageCount)
        return;
    m_pageCount = count;
    reload();
}

void KPActionsView::setCurrentPage(int32_t page, bool animated)
{
    m_currentPage = std::clamp(page, 0, std::max(0, m_pageCount - 1));
    setContentOffset({ m_currentPage * bounds().size.width, contentOffset().y }, animated);
}

int32_t KPActionsView::freePage() const
{
    int32_t slot = m_source ? m_source->freeSlotFromIndex(0, m_actionFolder.get()) : 0;
    return slot / std::max(m_pageSize, 1);
}

void KPActionsView::scrollToFreePage()
{
    setCurrentPage(m_editingMode ? freePage() : 0, true);
}

void KPActionsView::scrollViewDidEndDecelerating(ScrollView&)
{
    double width = frame().size.width;
    if (width <= 0)
        return;
    auto page = int32_t(std::floor((contentOffset().x - width / 2) / width)) + 1;
    if (page != m_currentPage)
        m_currentPage = page;
}

// MARK: Gestures

void KPActionsView::touchesBegan(const Touch& touch)
{
    m_tapPoint = touch.locationInView(this);
    CollectionView::touchesBegan(touch);
}

void KPActionsView::setEditingMode(bool editing)
{
    if (editing == m_editingMode)
        return;
    m_editingMode = editing;
    reload();
    if (m_delegate)
        m_delegate->actionsViewEditing(*this, editing);
}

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
        auto box = [&](const Rect& mark) { return Rect { { cell.origin.x + mark.origin.x, cell.origin.y + mark.origin.y }, { boxSide, boxSide } }; };
        if (shown && rectContains(box(shown->closeButton().frame()), point)) {
            m_delegate->actionsViewRemoveAction(*this, action, *path);
        } else if (shown && rectContains(box(shown->shareButton().frame()), point) && KPSettings::getInstance().actionsSharingInEditMode()) {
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
    if (RefPtr<KPAction> plain = Value(action).asRef<KPAction>())
        m_delegate->actionsViewPerformAction(*this, plain, nullptr, nullptr);
    else
        m_delegate->actionsViewOpenFolder(*this, action, path);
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
        if (Value(action).asRef<KPAction>())
            m_delegate->actionsViewEditAction(*this, action, *path);
        else
            m_delegate->actionsViewOpenFolder(*this, action, *path);
        return;
    }
    if (!action) {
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
    if (background && (background->red() + background->green() + background->blue()) / 3 > 0.6)
        return Color::create(0, 0, 0, 1);
    return Color::create(1, 1, 1, 1);
}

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
    m_plusIcon = nullptr;
    if (m_searchView)
        m_searchView->setForegroundColor(m_textColor);
    reload();
}

void KPActionsView::setBackgroundImage(RefPtr<Image> image)
{
    m_backgroundImage = std::move(image);
    m_derivedTextColor = nullptr;
    m_plusIcon = nullptr;
    reload();
}

int64_t KPActionsView::actionDecorationStyle() const
{
    return m_actionDecorationStyle.value_or(KPSettings::getInstance().actionDecorationStyle());
}

void KPActionsView::setActionDecorationStyle(int64_t style)
{
    if (style == actionDecorationStyle())
        return;
    m_actionDecorationStyle = style;
    reload();
}

bool KPActionsView::showRoundButtons() const
{
    return KPSettings::getInstance().roundActionIcons();
}

RefPtr<KPActionIcon> KPActionsView::plusActionIcon() const
{
    if (!m_plusIcon)
        m_plusIcon = KPCustomActionIcon::iconWithFileName("746-plus-circle", textColor()->withAlpha(0.5), Color::create(0, 0, 0, 0));
    return m_plusIcon;
}

// MARK: Cells and scrolling

size_t KPActionsView::numberOfItemsInSection(CollectionView&, size_t)
{
    return size_t(std::max(m_pageCount, 0)) * size_t(std::max(m_pageSize, 0));
}

RefPtr<CollectionViewCell> KPActionsView::cellForItemAtIndexPath(CollectionView&, IndexPath path)
{
    auto cell = dequeueReusableCellWithReuseIdentifier(KPActionCellBase::actionCellIdentifier, path);
    if (auto* actionCell = dynamic_cast<KPActionCellBase*>(cell.get())) {
        RefPtr<KPActionBase> action = actionForIndexPath(path);
        actionCell->prepareForActionsView(*this, action, false, action && action == m_highlightedAction);
    }
    return cell;
}

void KPActionsView::layoutSubviews()
{
    m_layout->setItemSize(itemSize());
    m_layout->setNbColumns(KPActionsViewMetrics::defaultColumnCount(isFolder()));
    m_layout->setNbLines(KPActionsViewMetrics::defaultRowCount(isFolder()));
    CollectionView::layoutSubviews();
    if (m_searchView) {
        Size side = m_searchView->intrinsicContentSize();
        m_searchView->setFrame({ { (frame().size.width - side.width) / 2, -side.height }, { side.width, side.width } });
    }
}

void KPActionsView::scrollViewDidScroll(ScrollView&)
{
    if (m_searchView)
        m_searchView->setProgress(m_searchView->progressForPull(-contentOffset().y));
}

void KPActionsView::scrollViewWillEndDragging(ScrollView&, Point, Point&)
{
    if (m_searchView && m_searchView->progress() >= 100 && m_delegate)
        m_delegate->actionsViewSearch(*this);
}
