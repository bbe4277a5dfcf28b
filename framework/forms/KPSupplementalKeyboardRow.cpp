/*
 * Shows one line of keys as a collection view that is its own data source and delegate, and turns
 * touches into taps. New items are first measured with the bar's shared cell; the sizes then feed
 * both the flow layout and the insets that centre the keys, so measuring has to come before
 * reloading and insetting. A touch is remembered by its index path from down to up, and a matching
 * release runs the key action or hands the plain item's text to the bar. The bar is held weakly,
 * so code here copes with it being gone.
 */
#include "forms/KPSupplementalKeyboardRow.h"

#include "forms/KPKeyboardButton.h"
#include "forms/KPKeyboardCell.h"
#include "forms/KPSupplementalKeyboard.h"
#include "forms/KPSupplementalKeyboardKeyAction.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Clock.h"
#include "ui/CollectionViewFlowLayout.h"
#include "ui/Touch.h"
#include <algorithm>

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPSupplementalKeyboardRow)

namespace {

constexpr double keyRowEdgeInset = 3;
constexpr double keyRowInteritemSpacing = 5;
// A row is never high enough for two keys above each other, so the line spacing parts neighbouring keys.
constexpr double keyRowKeySpacing = 10;

RefPtr<CollectionViewFlowLayout> makeKeyRowLayout()
{
    auto layout = make<CollectionViewFlowLayout>();
    layout->setScrollDirection(CollectionViewFlowLayout::ScrollDirection::Horizontal);
    layout->setMinimumInteritemSpacing(keyRowInteritemSpacing);
    layout->setMinimumLineSpacing(keyRowKeySpacing);
    return layout;
}

// Null for a plain value, which is how the row tells text items from key actions.
KPSupplementalKeyboardKeyAction* keyActionOf(const Value& item)
{
    return dynamic_cast<KPSupplementalKeyboardKeyAction*>(item.object());
}

} // namespace

KPSupplementalKeyboardRow::KPSupplementalKeyboardRow(KPSupplementalKeyboard& keyboard)
    : CollectionView({}, makeKeyRowLayout())
    , m_supplementalKeyboard(&keyboard)
{
    registerCell(KPKeyboardCell::reuseIdentifier, [] { return make<KPKeyboardCell>(); });
    setDataSource(this);
    setDelegate(this);
    setShowsHorizontalScrollIndicator(false);
    setAlwaysBounceHorizontal(true);
    // updateInsets sets the insets itself, and the scroll offsets are computed from them, so no
    // automatic adjustment may be added.
    setContentInsetAdjustmentBehavior(ContentInsetAdjustmentBehavior::Never);
}

KPSupplementalKeyboardRow::~KPSupplementalKeyboardRow()
{
    // The collection view part is destroyed after this class, so it must not be left pointing at a
    // data source and delegate that no longer exist.
    setDataSource(nullptr);
    setDelegate(nullptr);
}

void KPSupplementalKeyboardRow::setItems(std::vector<Value> items)
{
    m_items = std::move(items);
    // Both paths refer to the old items and would point at unrelated keys after the change.
    m_tapIndexPath.reset();
    m_highlighted.reset();
    measureItems();
    reloadData();
    updateInsets();
    layoutIfNeeded();
    if (m_items.empty())
        return;
    // With unselected actions A and B before a selected C, the count reaches 2 and C is shown
    // first. Without a selected action it stays 0.
    size_t firstShown = 0;
    size_t unselectedActions = 0;
    for (auto& item : m_items) {
        auto* action = keyActionOf(item);
        if (!action)
            continue;
        if (action->isSelected()) {
            firstShown = unselectedActions;
            break;
        }
        ++unselectedActions;
    }
    // The key's left edge at the row's left edge, within the inset and the scrolling range.
    if (auto attributes = layoutAttributesForItemAtIndexPath({ 0, firstShown }))
        setContentOffset({ attributes->frame.origin.x - contentInset().left, contentOffset().y }, false);
}

void KPSupplementalKeyboardRow::replaceItem(Value item, size_t index)
{
    if (index >= m_items.size())
        return;
    m_items[index] = std::move(item);
    reloadItemAtIndex(index);
}

void KPSupplementalKeyboardRow::reloadItemAtIndex(size_t index)
{
    if (index >= m_items.size())
        return;
    // All the sizes are rebuilt, since one key's new width also changes the total that centres the
    // row.
    measureItems();
    reloadItemsAtIndexPaths({ { 0, index } });
    updateInsets();
}

Value KPSupplementalKeyboardRow::itemAtIndexPath(IndexPath path) const
{
    return path.row < m_items.size() ? m_items[path.row] : Value();
}

void KPSupplementalKeyboardRow::measureItems()
{
    RefPtr<KPSupplementalKeyboard> keyboard = supplementalKeyboard();
    m_itemSizes.clear();
    if (!keyboard)
        return;
    KPKeyboardCell& cell = keyboard->measuringCell();
    for (size_t index = 0; index < m_items.size(); ++index) {
        // One cell serves all the items, so what the previous item left in it must go before the
        // next is measured.
        cell.reset();
        dressCell(cell, { 0, index });
        m_itemSizes.push_back(cell.intrinsicContentSize());
    }
    collectionViewLayout().invalidateLayout();
}

double KPSupplementalKeyboardRow::contentWidth() const
{
    double width = 0;
    for (auto& size : m_itemSizes)
        width += size.width;
    // Keys 40, 50 and 60 wide give 150 plus two gaps of 10, so 170. The check also keeps the
    // unsigned size() - 1 from wrapping on an empty row.
    if (m_itemSizes.size() > 1)
        width += keyRowKeySpacing * static_cast<double>(m_itemSizes.size() - 1);
    return width;
}

void KPSupplementalKeyboardRow::updateInsets()
{
    double free = bounds().size.width - contentWidth();
    // A row 320 wide with 170 of keys has 150 free and gets a left inset of 75; when nothing is
    // free the small edge inset applies.
    double left = free > 0 ? free / 2 : keyRowEdgeInset;
    EdgeInsets insets { 0, left, 0, keyRowEdgeInset };
    if (insets == contentInset())
        return;
    // Moves the offset along with the inset so the keys keep their place relative to it: going
    // from 3 to 75 shifts by -72, and a resting offset of -3 becomes -75.
    double shift = contentInset().left - left;
    setContentInset(insets);
    setContentOffset({ contentOffset().x + shift, contentOffset().y });
}

void KPSupplementalKeyboardRow::dressCell(KPKeyboardCell& cell, IndexPath path)
{
    RefPtr<KPSupplementalKeyboard> keyboard = supplementalKeyboard();
    if (!keyboard)
        return;
    keyboard->setupButton(cell.button(), path, *this);
    keyboard->setupLabel(cell.label(), path, *this);
    // The check for a selected action matters: without it a plain item's null would equal a null
    // selection and be painted as selected.
    bool isSelectedKey = this == &keyboard->firstKeyboardRow() && keyboard->selectedKeyboardAction()
        && keyActionOf(itemAtIndexPath(path)) == keyboard->selectedKeyboardAction().get();
    cell.setBackgroundColor(isSelectedKey ? KPSupplementalKeyboard::selectedKeyboardRowBackgroundColor(*this) : nullptr);
    cell.setNeedsLayout();
}

RefPtr<CollectionViewCell> KPSupplementalKeyboardRow::cellForItemAtIndexPath(CollectionView&, IndexPath path)
{
    RefPtr<CollectionViewCell> cell = dequeueReusableCellWithReuseIdentifier(KPKeyboardCell::reuseIdentifier, path);
    auto* keyCell = static_cast<KPKeyboardCell*>(cell.get());
    keyCell->reset();
    dressCell(*keyCell, path);
    // A cell reloaded or scrolled in during a touch is a different one, so the highlight is
    // applied again from the stored path.
    keyCell->setHighlighted(m_highlighted == path);
    return cell;
}

std::optional<Size> KPSupplementalKeyboardRow::sizeForItemAtIndexPath(CollectionView&, CollectionViewLayout&, IndexPath path)
{
    if (path.row >= m_itemSizes.size())
        return std::nullopt;
    return m_itemSizes[path.row];
}

void KPSupplementalKeyboardRow::setHighlightedItem(std::optional<IndexPath> path)
{
    if (m_highlighted) {
        // The base class lookup is named explicitly because the data source method of the same
        // name hides it. It may find no cell, for example when the key is scrolled out of view.
        if (auto cell = CollectionView::cellForItemAtIndexPath(*m_highlighted))
            cell->setHighlighted(false);
    }
    m_highlighted = path;
    if (m_highlighted) {
        if (auto cell = CollectionView::cellForItemAtIndexPath(*m_highlighted))
            cell->setHighlighted(true);
    }
}

void KPSupplementalKeyboardRow::touchesBegan(const Touch& touch)
{
    m_touchDown = Clock::monotonicNow();
    m_tapIndexPath = indexPathForItemAtPoint(touch.locationInView(this));
    setHighlightedItem(m_tapIndexPath);
}

void KPSupplementalKeyboardRow::touchesEnded(const Touch& touch)
{
    setHighlightedItem(std::nullopt);
    std::optional<IndexPath> path = indexPathForItemAtPoint(touch.locationInView(this));
    // The path is kept after the tap, so the bar can still ask which key was tapped.
    if (path && path == m_tapIndexPath)
        tap();
}

void KPSupplementalKeyboardRow::touchesCancelled(const Touch&)
{
    setHighlightedItem(std::nullopt);
    m_tapIndexPath.reset();
}

void KPSupplementalKeyboardRow::tap()
{
    if (!m_tapIndexPath)
        return;
    std::chrono::duration<double> held = Clock::monotonicNow() - m_touchDown;
    // A hold of exactly 0.7 s still counts as a short tap.
    itemTapped(itemAtIndexPath(*m_tapIndexPath), held.count() > longTapSeconds);
}

void KPSupplementalKeyboardRow::itemTapped(const Value& item, bool longTap)
{
    RefPtr<KPSupplementalKeyboard> keyboard = supplementalKeyboard();
    // The handler is free to replace the row's items or let go of the bar, so the row, the bar and
    // the action are kept alive until the end.
    RefPtr<KPSupplementalKeyboardRow> protect(this);
    if (auto* action = keyActionOf(item)) {
        RefPtr<KPSupplementalKeyboardKeyAction> protectAction(action);
        if (action->handler())
            action->handler()(*action);
        // Checked only after the handler, because a setItems call made there clears the tap path
        // and leaves no cell to redraw.
        if (action->update() && m_tapIndexPath)
            reloadItemAtIndex(m_tapIndexPath->row);
        if (keyboard)
            keyboard->keyboardActionTapped(*action, *this);
        return;
    }
    if (keyboard)
        keyboard->setTextComponentText(item.description(), longTap);
}

RefPtr<KPSupplementalKeyboard> KPSupplementalKeyboardRow::supplementalKeyboard() const
{
    return m_supplementalKeyboard.strongRef();
}
