/*
 * Runs a bar of keys for a text component: a first row of items and a second row with the
 * sub-actions of the selected key. A tap in the first row changes the selection, which refills,
 * shows or hides the second row. A tap in the second row updates the selected key and its
 * sub-actions. The items live in the first row itself, while the bar keeps the selection. The
 * bar's height is computed from the second row's hidden flag, so a change of that flag has to be
 * followed by invalidateIntrinsicContentSize().
 */
#include "forms/KPSupplementalKeyboard.h"

#include "forms/KPKeyboardButton.h"
#include "forms/KPKeyboardCell.h"
#include "forms/KPSupplementalKeyboardKeyAction.h"
#include "forms/KPSupplementalKeyboardRow.h"
#include "forms/KPTextComponent.h"
#include "loop/RunLoop.h"
#include "runtime/ClassBuilder.h"
#include "ui/Label.h"
#include "ui/SystemColors.h"
#include "utilities/UIImageExtended.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPSupplementalKeyboard)

namespace {

bool isDarkAppearance()
{
    return Appearance::currentInterfaceStyle() == InterfaceStyle::Dark;
}

KPSupplementalKeyboardKeyAction* keyboardKeyActionOf(const Value& item)
{
    return dynamic_cast<KPSupplementalKeyboardKeyAction*>(item.object());
}

std::vector<Value> keyActionItems(const KPSupplementalKeyboardKeyAction::Actions& actions)
{
    std::vector<Value> items;
    items.reserve(actions.size());
    for (auto& action : actions)
        items.emplace_back(action);
    return items;
}

} // namespace

// The measuring cell is made in the initializer list, before the rows are given this bar, as
// measuringCell() dereferences it. The second row is added first, so the first is drawn above it,
// and it starts hidden, which matches the initial height of one row.
KPSupplementalKeyboard::KPSupplementalKeyboard()
    : m_measuringCell(make<KPKeyboardCell>())
{
    m_firstKeyboardRow = make<KPSupplementalKeyboardRow>(*this);
    m_secondKeyboardRow = make<KPSupplementalKeyboardRow>(*this);
    m_firstKeyboardRow->setBackgroundColor(keyboardRowBackgroundColor(*this));
    m_secondKeyboardRow->setBackgroundColor(selectedKeyboardRowBackgroundColor(*this));
    m_secondKeyboardRow->setHidden(true);
    addSubview(m_secondKeyboardRow);
    addSubview(m_firstKeyboardRow);
    setFrame({ {}, { 0, firstRowHeight } });
}

KPSupplementalKeyboard::~KPSupplementalKeyboard() = default;

RefPtr<Color> KPSupplementalKeyboard::keyboardRowBackgroundColor(const View&)
{
    if (isDarkAppearance())
        return Color::create(0.13, 0.13, 0.13, 0.9);
    return nullptr;
}

RefPtr<Color> KPSupplementalKeyboard::selectedKeyboardRowBackgroundColor(const View&)
{
    if (isDarkAppearance())
        return Color::create(0, 0, 0, 0.8);
    return Color::create(1, 1, 1, 0.4);
}

const std::vector<Value>& KPSupplementalKeyboard::items() const
{
    return m_firstKeyboardRow->items();
}

// The row gets the new items before the selection is dropped, so the search for the old key runs
// over the new items and cannot yield an index past their end. The second row closes, since its
// keys belonged to the old selection.
void KPSupplementalKeyboard::setItems(std::vector<Value> items)
{
    m_firstKeyboardRow->setItems(std::move(items));
    setSelectedKeyboardAction(nullptr);
    showSecondRow({});
    updateHidden();
    setNeedsLayout();
    layoutIfNeeded();
}

void KPSupplementalKeyboard::replaceItem(Value item, size_t index)
{
    m_firstKeyboardRow->replaceItem(std::move(item), index);
}

Value KPSupplementalKeyboard::itemAtIndexPath(IndexPath path) const
{
    return m_firstKeyboardRow->itemAtIndexPath(path);
}

void KPSupplementalKeyboard::reloadData()
{
    m_firstKeyboardRow->setItems(m_firstKeyboardRow->items());
}

void KPSupplementalKeyboard::setTextComponent(RefPtr<View> component)
{
    // Detaching drops the selection while the old items are still there, so the old key can be
    // found and reloaded. The component is already null when setItems() reaches updateHidden(), so
    // the emptied bar is not hidden.
    if (!component) {
        m_textComponent = nullptr;
        setSelectedKeyboardAction(nullptr);
        showSecondRow({});
        setItems({});
        return;
    }
    // The component keeps the bar after detaching, so that it shows at once when edited again.
    KPTextComponent::setInputAccessoryView(*component, RefPtr<View>(this));
    m_textComponent = component;
    updateHidden();
}

String KPSupplementalKeyboard::textComponentText() const
{
    RefPtr<View> component = textComponent();
    return component ? KPTextComponent::text(*component) : String();
}

void KPSupplementalKeyboard::setTextComponentText(const String& text)
{
    if (RefPtr<View> component = textComponent())
        KPTextComponent::setText(*component, text);
    // Runs even when no component is attached.
    textChanged();
}

void KPSupplementalKeyboard::setTextComponentText(const String& text, bool)
{
    setTextComponentText(text);
}

void KPSupplementalKeyboard::updateHidden()
{
    // Only an empty bar attached to a component is hidden; an empty one without a component stays
    // visible.
    setHidden(items().empty() && textComponent());
}

void KPSupplementalKeyboard::setSelectedKeyboardAction(RefPtr<KPSupplementalKeyboardKeyAction> action)
{
    if (action == m_selectedKeyboardAction)
        return;
    auto indexOf = [&](const KPSupplementalKeyboardKeyAction* wanted) -> std::optional<size_t> {
        auto& shown = items();
        for (size_t index = 0; wanted && index < shown.size(); ++index) {
            if (keyboardKeyActionOf(shown[index]) == wanted)
                return index;
        }
        return std::nullopt;
    };
    // The old key is looked up before the assignment, which may release the old action and leave
    // its raw pointer dangling.
    std::optional<size_t> old = indexOf(m_selectedKeyboardAction.get());
    m_selectedKeyboardAction = std::move(action);
    std::optional<size_t> now = indexOf(m_selectedKeyboardAction.get());
    // Both keys are reloaded in one batch; an action that is null or not among the items is
    // skipped.
    m_firstKeyboardRow->performBatchUpdates([&] {
        if (old)
            m_firstKeyboardRow->reloadItemAtIndex(*old);
        if (now)
            m_firstKeyboardRow->reloadItemAtIndex(*now);
    });
}

bool KPSupplementalKeyboard::secondKeyboardRowHidden() const
{
    return m_secondKeyboardRow->isHidden();
}

void KPSupplementalKeyboard::setSecondKeyboardRowHidden(bool hidden)
{
    if (hidden == secondKeyboardRowHidden())
        return;
    // Showing is refused when there is nothing to show: no selection, or a selected key without
    // sub-actions. Hiding keeps the selection, so the row can be shown again later.
    if (!hidden && (!m_selectedKeyboardAction || m_selectedKeyboardAction->keyboardActions().empty()))
        return;
    m_secondKeyboardRow->setHidden(hidden);
    invalidateIntrinsicContentSize();
    layoutIfNeeded();
    setNeedsDisplay();
}

// Visibility follows the list: an empty one hides the row. The flag is set before the size is
// recomputed because intrinsicContentSize() reads it.
void KPSupplementalKeyboard::showSecondRow(const std::vector<Value>& items)
{
    m_secondKeyboardRow->setItems(items);
    m_secondKeyboardRow->setHidden(items.empty());
    invalidateIntrinsicContentSize();
}

void KPSupplementalKeyboard::invalidateIntrinsicContentSize()
{
    // An accessory bar grows upwards: the bottom edge stays on the keyboard.
    Rect frame = this->frame();
    double height = intrinsicContentSize().height;
    if (frame.size.height != height) {
        // The top moves by the height difference: a bar at y 100 that grows from 40 to 90 goes to
        // 100 + 40 - 90 = 50, and its bottom stays at 140.
        frame.origin.y += frame.size.height - height;
        frame.size.height = height;
        setFrame(frame);
    }
    setNeedsLayout();
}

std::optional<IndexPath> KPSupplementalKeyboard::tapIndexPath() const
{
    return m_firstKeyboardRow->tapIndexPath();
}

void KPSupplementalKeyboard::setTapIndexPath(std::optional<IndexPath> path)
{
    m_firstKeyboardRow->setTapIndexPath(path);
}

Rect KPSupplementalKeyboard::cellRectAtIndexPath(IndexPath path) const
{
    auto attributes = m_firstKeyboardRow->layoutAttributesForItemAtIndexPath(path);
    if (!attributes)
        return {};
    // The first row lies below the bar's top once the second row is open, so its coordinates have
    // to be converted.
    return m_firstKeyboardRow->convertRectToView(attributes->frame, this);
}

void KPSupplementalKeyboard::keyboardActionTapped(KPSupplementalKeyboardKeyAction& action, KPSupplementalKeyboardRow& row)
{
    // Keeps the bar alive until the method ends, in case a call below drops the last other
    // reference.
    RefPtr<KPSupplementalKeyboard> protect(this);
    if (&row == m_firstKeyboardRow.get()) {
        // Tapping the selected key again, or a key without sub-actions, closes the second row;
        // tapping another key with sub-actions swaps the row's contents.
        bool opens = !action.keyboardActions().empty() && &action != m_selectedKeyboardAction.get();
        setSelectedKeyboardAction(opens ? RefPtr<KPSupplementalKeyboardKeyAction>(&action) : nullptr);
        layoutIfNeeded();
        // Read before showSecondRow() changes it, so the delayed layout pass runs only when the
        // row goes from hidden to shown, not when its keys are swapped.
        bool wasHidden = secondKeyboardRowHidden();
        showSecondRow(opens ? keyActionItems(action.keyboardActions()) : std::vector<Value>());
        layoutIfNeeded();
        if (wasHidden && !secondKeyboardRowHidden()) {
            // The bar may be gone when the task runs 0.01 seconds later, so it is held weakly and
            // the task then does nothing.
            WeakPtr<KPSupplementalKeyboard> weak(this);
            RunLoop::main().postAfter(std::chrono::duration<double>(0.01), [weak] {
                RefPtr<KPSupplementalKeyboard> keyboard = weak.strongRef();
                if (!keyboard)
                    return;
                keyboard->m_secondKeyboardRow->collectionViewLayout().invalidateLayout();
                keyboard->m_secondKeyboardRow->layoutIfNeeded();
                keyboard->setNeedsLayout();
                keyboard->layoutIfNeeded();
            });
        }
        return;
    }
    RefPtr<KPSupplementalKeyboardKeyAction> selected = m_selectedKeyboardAction;
    if (!selected)
        return;
    auto& subActions = selected->keyboardActions();
    // A tap on an action that is not among the selected key's sub-actions is ignored.
    if (std::find(subActions.begin(), subActions.end(), RefPtr<KPSupplementalKeyboardKeyAction>(&action)) == subActions.end())
        return;
    // Keys are reloaded only when their update() returns true. The selected key is asked first,
    // then all its sub-actions and not just the tapped one.
    if (selected->update()) {
        auto& shown = items();
        for (size_t index = 0; index < shown.size(); ++index) {
            if (keyboardKeyActionOf(shown[index]) == selected.get())
                m_firstKeyboardRow->reloadItemAtIndex(index);
        }
    }
    // The index serves both lists, because showSecondRow() was given the sub-actions in this same
    // order.
    for (size_t index = 0; index < subActions.size(); ++index) {
        if (subActions[index]->update())
            m_secondKeyboardRow->reloadItemAtIndex(index);
    }
}

void KPSupplementalKeyboard::setupButton(KPKeyboardButton& button, IndexPath path, KPSupplementalKeyboardRow& row)
{
    Value item = row.itemAtIndexPath(path);
    auto* action = keyboardKeyActionOf(item);
    if (!action) {
        button.setTitle(itemDisplayTitle(item));
        button.setImage(itemIcon(item));
        return;
    }
    InterfaceStyle style = Appearance::currentInterfaceStyle();
    // A selected key without a selected icon falls back on its normal one; either is tinted white
    // below, to match the title on the tint-coloured background.
    RefPtr<Image> image = action->isSelected() && action->selectedIcon() ? action->selectedIcon() : action->icon();
    if (action->isSelected()) {
        button.setTitleColor(SystemColors::white());
        if (image)
            image = UIImageExtended::imageWithTintColor(*image, *SystemColors::white());
        button.setBackgroundColor(button.tintColor());
    } else {
        button.setTitleColor(action->foregroundColor() ? action->foregroundColor() : SystemColors::label(style));
        RefPtr<Color> background = action->backgroundColor();
        if (!background)
            background = style == InterfaceStyle::Dark ? SystemColors::tertiarySystemBackground(style) : SystemColors::systemBackground(style);
        button.setBackgroundColor(background);
    }
    button.setTitle(action->title());
    button.setImage(image);
    // Called last, so that the action can override the title, image and colours set above.
    action->setupButton(button, row);
}

void KPSupplementalKeyboard::setupLabel(Label& label, IndexPath path, KPSupplementalKeyboardRow& row)
{
    auto* action = keyboardKeyActionOf(row.itemAtIndexPath(path));
    if (!action || action->subTitle().isEmpty()) {
        label.setHidden(true);
        return;
    }
    label.setText(action->subTitle());
    // Undoes the hiding above, which a label used earlier for a key without a subtitle would still
    // carry.
    label.setHidden(false);
    action->setupLabel(label, row);
}

String KPSupplementalKeyboard::itemDisplayTitle(const Value& item) const
{
    return item.description();
}

RefPtr<Image> KPSupplementalKeyboard::itemIcon(const Value&) const
{
    return nullptr;
}

KPKeyboardCell& KPSupplementalKeyboard::measuringCell()
{
    return *m_measuringCell;
}

Size KPSupplementalKeyboard::intrinsicContentSize() const
{
    double height = firstRowHeight + (secondKeyboardRowHidden() ? 0 : secondRowHeight);
    return { noIntrinsicMetric, height };
}

void KPSupplementalKeyboard::traitCollectionDidChange(InterfaceStyle previous)
{
    View::traitCollectionDidChange(previous);
    // Both colours were picked for the earlier appearance, so they are computed afresh.
    m_firstKeyboardRow->setBackgroundColor(keyboardRowBackgroundColor(*this));
    m_secondKeyboardRow->setBackgroundColor(selectedKeyboardRowBackgroundColor(*this));
    if (!m_selectedKeyboardAction)
        return;
    auto& shown = items();
    for (size_t index = 0; index < shown.size(); ++index) {
        if (keyboardKeyActionOf(shown[index]) == m_selectedKeyboardAction.get())
            m_firstKeyboardRow->reloadItemAtIndex(index);
    }
}

void KPSupplementalKeyboard::layoutSubviews()
{
    Rect bounds = this->bounds();
    double width = bounds.size.width;
    // The first row is pinned to the bottom and the second to the top. With both shown they meet
    // exactly, as the bar's height is the sum of the two; with the second hidden the first fills
    // the bar.
    m_firstKeyboardRow->setFrame({ { bounds.origin.x, bounds.origin.y + bounds.size.height - firstRowHeight }, { width, firstRowHeight } });
    m_secondKeyboardRow->setFrame({ bounds.origin, { width, secondRowHeight } });
    m_firstKeyboardRow->updateInsets();
    m_secondKeyboardRow->updateInsets();
}
