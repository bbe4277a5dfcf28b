/*
 * Connects the text components of an editor screen with the key bar above the keyboard. Tables
 * filled in viewDidLoad map a component's tag to its keyboard type and default variable class, and
 * a type of 0 means the component gets no bar. When editing begins, the component is bound, the
 * bar is attached and filled, and a timer starts watching the caret; when it ends, this is undone
 * and the text is compared with the one saved at the start to mark the screen dirty. Text fields
 * and text views arrive through separate callbacks but share beginTextEditing and endTextEditing.
 */
#include "forms/KPTableViewEditor.h"

#include "forms/KPSupplementalKeyboard.h"
#include "forms/KPVariableClassChooser.h"
#include "forms/KPVariableKeyboard.h"
#include "forms/KPVariablesPopupViewController.h"
#include "loop/RunLoop.h"
#include "model/KPAction.h"
#include "model/KPVariableClass.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Dictionary.h"
#include "ui/Appearance.h"
#include "ui/TextField.h"
#include "ui/TextView.h"
#include "utilities/UIViewControllerExtended.h"
#include <algorithm>
#include <chrono>

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPTableViewEditor)

namespace {

// A caret move can reach the bar up to half a second late.
constexpr auto caretPollInterval = std::chrono::milliseconds(500);
constexpr auto textChangedDelay = std::chrono::milliseconds(100);

// Linear search by tag, null when the tag has no entry. The pointer leads into the container, so
// use it before adding entries.
template<typename Entries>
auto* tagEntry(Entries& entries, int64_t tag)
{
    auto found = std::find_if(entries.begin(), entries.end(), [tag](const auto& entry) { return entry.first == tag; });
    return found == entries.end() ? nullptr : &*found;
}

} // namespace

KPTableViewEditor::KPTableViewEditor(TableView::Style style)
    : TableViewController(style)
{
}

KPTableViewEditor::~KPTableViewEditor()
{
    // The bar keeps a plain pointer to its screen.
    if (m_supplementalKeyboard && m_supplementalKeyboard->tableViewEditor() == this)
        m_supplementalKeyboard->setTableViewEditor(nullptr);
}

void KPTableViewEditor::save()
{
    // A refusal leaves the screen open with fromForm not run.
    if (!canClose())
        return;
    fromForm();
    close();
}

void KPTableViewEditor::viewDidLoad()
{
    TableViewController::viewDidLoad();
    // These assignments replace whatever the tables held before. The tags must come in ascending
    // order, because nextFirstResponder and addTextFieldTagToList rely on it.
    m_textFieldTags = prepareTextFieldTags();
    m_textComponentKeyboardTypes = prepareTextComponentKeyboardTypes();
    m_textComponentDefaultVariableClasses = prepareTextComponentDefaultVariableClasses();
    m_supplementalKeyboard = createSupplementalKeyboard();
    if (m_supplementalKeyboard)
        m_supplementalKeyboard->setTableViewEditor(this);
    updateVariableKeyboardBackgroundColor();
}

RefPtr<KPSupplementalKeyboard> KPTableViewEditor::createSupplementalKeyboard()
{
    return make<KPVariableKeyboard>();
}

void KPTableViewEditor::updateVariableKeyboardBackgroundColor()
{
    if (!m_supplementalKeyboard)
        return;
    // The colours are fixed for one interface style, so this runs again from
    // traitCollectionDidChange.
    m_supplementalKeyboard->setBackgroundColor(Appearance::currentInterfaceStyle() == InterfaceStyle::Dark
            ? Color::create(0.1, 0.1, 0.1, 0.8)
            : Color::create(209.0 / 255, 213.0 / 255, 217.0 / 255, 1));
}

void KPTableViewEditor::viewDidAppear(bool animated)
{
    TableViewController::viewDidAppear(animated);
    if (!m_navigationQuery)
        return;
    // The query may name the tag of the component to focus. It is not cleared here, so the focus
    // is set again each time the screen appears while the query stays.
    Value tag = m_navigationQuery->get("firstResponderTag");
    if (tag.isNil())
        return;
    if (RefPtr<View> target = view()->viewWithTag(tag.longLongValue()))
        target->becomeFirstResponder();
}

void KPTableViewEditor::viewWillDisappear(bool animated)
{
    TableViewController::viewWillDisappear(animated);
    // The caret timer repeats until it is invalidated, and only a new start of editing schedules
    // it again.
    stopChangeCaretPositionTimer();
}

void KPTableViewEditor::prepareForSegue(StoryboardSegue& segue, const Value& sender)
{
    TableViewController::prepareForSegue(segue, sender);
    UIViewControllerExtended::navigationForSegue(*this, segue);
}

void KPTableViewEditor::traitCollectionDidChange(InterfaceStyle previous)
{
    TableViewController::traitCollectionDidChange(previous);
    if (previous == Appearance::currentInterfaceStyle())
        return;
    // Dropped first so that the next use creates the colour for the new style.
    m_textFieldSelBackground = nullptr;
    // Ending the edit normally detaches the bar through textComponentDidEndEditing, so the items
    // below are reloaded only if the bar still serves a component.
    if (RefPtr<View> bound = boundTextComponent())
        bound->resignFirstResponder();
    updateVariableKeyboardBackgroundColor();
    if (m_supplementalKeyboard && m_supplementalKeyboard->textComponent())
        reloadSupplementalKeyboardItems(*m_supplementalKeyboard->textComponent());
    tableView().reloadData();
}

RefPtr<Color> KPTableViewEditor::textFieldSelBackground()
{
    if (!m_textFieldSelBackground) {
        m_textFieldSelBackground = Appearance::currentInterfaceStyle() == InterfaceStyle::Dark
            ? Color::create(118.0 / 255, 118.0 / 255, 128.0 / 255, 0.18)
            : Color::create(0.97, 0.97, 0.97, 1);
    }
    return m_textFieldSelBackground;
}

void KPTableViewEditor::didBeginEditing(TextField& field)
{
    // Right-aligned text moves to the left while it is edited, and didEndEditing moves it back.
    // Other alignments, such as centred, are left alone here.
    if (shouldAdjustTextComponentStyle() && field.textAlignment() == TextAlignment::Right)
        field.setTextAlignment(TextAlignment::Left);
    beginTextEditing(field, field.text());
}

void KPTableViewEditor::didEndEditing(TextField& field)
{
    if (shouldAdjustTextComponentStyle() && field.textAlignment() == TextAlignment::Left)
        field.setTextAlignment(TextAlignment::Right);
    endTextEditing(field, field.text());
}

bool KPTableViewEditor::shouldReturn(TextField& field)
{
    // Resigning comes first so that this field's end of editing is handled before the next one
    // binds itself to the bar.
    field.resignFirstResponder();
    nextFirstResponder(&field);
    return false;
}

bool KPTableViewEditor::shouldChangeCharacters(TextField&, TextRange, const String&)
{
    // This callback comes before the new characters are in the field, so the bar is asked later,
    // once it can read the changed text.
    askBarToRefilter();
    return true;
}

void KPTableViewEditor::askBarToRefilter()
{
    // Each keystroke asks once, after the text has changed; earlier asks are not cancelled.
    RunLoop::main().postAfter(textChangedDelay, [bar = WeakPtr<KPSupplementalKeyboard>(m_supplementalKeyboard.get())] {
        if (RefPtr<KPSupplementalKeyboard> keyboard = bar.strongRef())
            keyboard->textChanged();
    });
}

void KPTableViewEditor::textViewDidBeginEditing(TextView& textView)
{
    beginTextEditing(textView, textView.text());
}

void KPTableViewEditor::textViewDidEndEditing(TextView& textView)
{
    endTextEditing(textView, textView.text());
}

bool KPTableViewEditor::shouldChangeTextInRange(TextView&, TextRange, const String&)
{
    askBarToRefilter();
    return true;
}

void KPTableViewEditor::beginTextEditing(View& component, const String& text)
{
    textComponentDidBeginEditing(component);
    // Kept as the reference for textChanged when editing ends.
    m_oldText = text;
}

void KPTableViewEditor::endTextEditing(View& component, const String& text)
{
    textComponentDidEndEditing(component);
    // Compared before the old text is cleared below, since a null old text counts as a change.
    if (shouldManageTextChange() && textChanged(text))
        setDirty(true);
    m_oldText = String();
}

void KPTableViewEditor::textComponentDidBeginEditing(View& component)
{
    if (shouldAdjustTextComponentStyle())
        component.setBackgroundColor(selectedBackground(component));
    // Tags without an entry also give 0. The bar is detached, which empties it, so it can't keep
    // acting on the component edited before.
    if (keyboardType(component) == 0) {
        stopChangeCaretPositionTimer();
        m_boundComponent = nullptr;
        if (m_supplementalKeyboard) {
            m_supplementalKeyboard->setTableViewEditor(nullptr);
            m_supplementalKeyboard->setTextComponent(nullptr);
        }
        return;
    }
    // Bound before the bar is filled, and the items are loaded after attaching, so they belong to
    // this component.
    m_boundComponent = &component;
    if (m_supplementalKeyboard) {
        m_supplementalKeyboard->setTableViewEditor(this);
        m_supplementalKeyboard->setTextComponent(RefPtr<View>(&component));
        reloadSupplementalKeyboardItems(component);
    }
    // Taken before the poll starts; otherwise the first tick could report the starting position as
    // a move.
    m_selectedTextRange = selectedTextRange(&component);
    startCaretPoll();
}

void KPTableViewEditor::textComponentDidEndEditing(View& component)
{
    if (shouldAdjustTextComponentStyle())
        component.setBackgroundColor(nullptr);
    // Both checks compare identity, so a component that ends late does not unbind another that has
    // already taken its place.
    if (m_boundComponent.strongRef().get() == &component)
        m_boundComponent = nullptr;
    if (m_supplementalKeyboard && m_supplementalKeyboard->textComponent().get() == &component)
        m_supplementalKeyboard->setTextComponent(nullptr);
    stopChangeCaretPositionTimer();
}

void KPTableViewEditor::startCaretPoll()
{
    // Keeps a single timer running however often editing begins.
    stopChangeCaretPositionTimer();
    // The timer holds the screen weakly and so does not keep it alive between ticks.
    m_changeCaretPositionTimer = RunLoop::main().scheduleTimer(caretPollInterval, true, [weakSelf = WeakPtr<KPTableViewEditor>(this)] {
        if (RefPtr<KPTableViewEditor> self = weakSelf.strongRef())
            self->updateCaretPosition();
    });
}

void KPTableViewEditor::updateCaretPosition()
{
    // Without a bound component the range is empty. The bar hears only of differences from the
    // last range seen, in position or in length.
    TextRange range = selectedTextRange(boundTextComponent().get());
    if (range == m_selectedTextRange)
        return;
    m_selectedTextRange = range;
    if (m_supplementalKeyboard)
        m_supplementalKeyboard->caretPositionChanged();
}

void KPTableViewEditor::stopChangeCaretPositionTimer()
{
    m_changeCaretPositionTimer.invalidate();
}

void KPTableViewEditor::nextFirstResponder(View* component)
{
    if (m_textFieldTags.empty())
        return;
    // Null for a tag that is not in the table's view tree, is hidden or belongs to a disabled
    // control, so callers can pass over it.
    auto focusable = [&](int64_t tag) -> RefPtr<View> {
        RefPtr<View> target = tableView().viewWithTag(tag);
        if (!target || target->isHidden())
            return nullptr;
        if (auto* control = dynamic_cast<Control*>(target.get()); control && !control->isEnabled())
            return nullptr;
        return target;
    };
    // Without a component only the first tag is tried; if that one can't take the focus, nothing
    // happens.
    if (!component) {
        if (RefPtr<View> first = focusable(m_textFieldTags.front()))
            first->becomeFirstResponder();
        return;
    }
    // With tags 10, 20 and 30, returning from 10 tries 20 and, if that is hidden, goes on to 30.
    // From 30 no later tag is left and the focus does not move.
    for (size_t index = 0; index + 1 < m_textFieldTags.size(); ++index) {
        if (m_textFieldTags[index] < component->tag())
            continue;
        if (RefPtr<View> next = focusable(m_textFieldTags[index + 1])) {
            next->becomeFirstResponder();
            return;
        }
    }
}

int64_t KPTableViewEditor::keyboardType(const View& component) const
{
    auto* entry = tagEntry(m_textComponentKeyboardTypes, component.tag());
    return entry ? entry->second : 0;
}

RefPtr<KPVariableClass> KPTableViewEditor::variableClass(View& component)
{
    auto* entry = tagEntry(m_textComponentDefaultVariableClasses, component.tag());
    return entry ? entry->second : nullptr;
}

int64_t KPTableViewEditor::keyboardType(View& component, const String&, const String&)
{
    // By default both strings are ignored and the type depends on the tag alone.
    return keyboardType(component);
}

std::vector<String> KPTableViewEditor::getSupplementalKeyboardItems(View& component)
{
    return KPAction::sortVariables(listVariables(component));
}

std::vector<Value> KPTableViewEditor::supplementalKeyboardValues(View& component)
{
    std::vector<Value> items;
    // The names become plain values, which the bar inserts as text when tapped. The temporary
    // vector lives as long as the loop, so its strings can be moved out.
    for (String& name : getSupplementalKeyboardItems(component))
        items.emplace_back(std::move(name));
    return items;
}

void KPTableViewEditor::reloadSupplementalKeyboardItems(View& component)
{
    if (!m_supplementalKeyboard)
        return;
    m_supplementalKeyboard->setItems(supplementalKeyboardValues(component));
}

std::vector<String> KPTableViewEditor::variableProperties(const String&, String*, RefPtr<KPVariableClass>*)
{
    return {};
}

RefPtr<KPVariableClass> KPTableViewEditor::substituteVariableClass(const KPVariableClass*, const String&)
{
    return nullptr;
}

void KPTableViewEditor::showVariablesPopup(const String& prefix, const std::vector<String>& variables,
    RefPtr<KPVariableClass> variableClass, const String& title, View& sourceView, Rect sourceRect)
{
    // The popup needs a variable keyboard, so with another kind of bar, or none, nothing is shown.
    auto* keyboard = dynamic_cast<KPVariableKeyboard*>(m_supplementalKeyboard.get());
    if (!keyboard)
        return;
    KPVariablesPopupViewController::present(*this, prefix, variables, std::move(variableClass), title, *keyboard, sourceView, sourceRect, this);
}

void KPTableViewEditor::showVariableClassPopup(RefPtr<KPVariableClass> variableClass, const String& title, View& sourceView, Rect sourceRect)
{
    // Unlike showVariablesPopup, this presents the chooser even when the cast gives null.
    RefPtr<KPVariableKeyboard> keyboard(dynamic_cast<KPVariableKeyboard*>(m_supplementalKeyboard.get()));
    KPVariableClassChooser::present(*this, this, std::move(variableClass), title, std::move(keyboard), sourceView, sourceRect, this);
}

void KPTableViewEditor::variableClassChooser(KPVariableClassChooser& chooser, bool finished)
{
    // A chooser without a class is ignored; whether the choice is final is left to
    // variableClassChooserFinished.
    if (chooser.variableClass())
        variableClassChooserFinished(*chooser.variableClass(), finished);
}

std::optional<ModalPresentationStyle> KPTableViewEditor::adaptivePresentationStyleForPresentationController(PopoverPresentationController&)
{
    // Keeps popovers as popovers on narrow screens, where they would otherwise adapt to another
    // style.
    return ModalPresentationStyle::None;
}

KPTableViewEditor::VariableClasses KPTableViewEditor::prepareTextComponentDefaultVariableClasses()
{
    return {};
}

RefPtr<KPVariableClass> KPTableViewEditor::variableType(const String&)
{
    return nullptr;
}

bool KPTableViewEditor::textChanged(const String& text) const
{
    // A null on either side counts as changed, even when both are null. Otherwise "12" against
    // "12" is unchanged and "12" against "123" is changed.
    return text.isNull() || m_oldText.isNull() || text != m_oldText;
}

void KPTableViewEditor::variableClassChooserFinished(const KPVariableClass& chosen, bool finished)
{
    RefPtr<View> component = boundTextComponent();
    // Interim choices insert nothing, and neither does a final one made after the edited component
    // is gone.
    if (!finished || !component)
        return;
    if (auto* field = dynamic_cast<TextField*>(component.get()))
        field->insertText(chosen.typeString());
    else if (auto* textView = dynamic_cast<TextView*>(component.get()))
        textView->insertText(chosen.typeString());
}

TextRange KPTableViewEditor::rangeFromTextRange(TextRange range, const View* component)
{
    const String* text = nullptr;
    if (auto* field = dynamic_cast<const TextField*>(component))
        text = &field->text();
    else if (auto* textView = dynamic_cast<const TextView*>(component))
        text = &textView->text();
    if (!text)
        return {};
    size_t length = text->length();
    // For a text of length 5, a range at 3 of length 10 becomes 3 and 2, and one at 9 of length 4
    // becomes 5 and 0. Limiting the start first keeps length - start from wrapping.
    size_t start = std::min(range.location, length);
    return { start, std::min(range.length, length - start) };
}

TextRange KPTableViewEditor::selectedTextRange(const View* component)
{
    // A null component fails both casts and gives the empty range, so callers need no check of
    // their own.
    if (auto* field = dynamic_cast<const TextField*>(component))
        return rangeFromTextRange(field->selectedRange(), component);
    if (auto* textView = dynamic_cast<const TextView*>(component))
        return rangeFromTextRange(textView->selectedRange(), component);
    return {};
}

RefPtr<Dictionary> KPTableViewEditor::navigationQuery() const
{
    return m_navigationQuery;
}

void KPTableViewEditor::setNavigationQuery(RefPtr<Dictionary> query)
{
    m_navigationQuery = std::move(query);
}

void KPTableViewEditor::addTextFieldTagToList(int64_t tag)
{
    // Inserts in place to keep the list ascending and free of duplicates: adding 20 to 10 and 30
    // puts it between them, and adding 30 again changes nothing.
    auto position = std::lower_bound(m_textFieldTags.begin(), m_textFieldTags.end(), tag);
    if (position == m_textFieldTags.end() || *position != tag)
        m_textFieldTags.insert(position, tag);
}

void KPTableViewEditor::setKeyboardTypeForTag(int64_t tag, int64_t type)
{
    // A tag keeps one entry and the last type set wins. Setting 0 makes the component edit without
    // the bar from its next start of editing.
    if (auto* entry = tagEntry(m_textComponentKeyboardTypes, tag))
        entry->second = type;
    else
        m_textComponentKeyboardTypes.emplace_back(tag, type);
}
