#include "forms/KPTableViewEditor.h"

#include "loop/RunLoop.h"
#include "model/KPAction.h"
#include "model/KPVariableClass.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Dictionary.h"
#include "ui/Appearance.h"
#include "ui/TextField.h"
#include "ui/TextView.h"
#include <algorithm>
#include <chrono>

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPTableViewEditor)

namespace {

constexpr auto caretPollInterval = std::chrono::milliseconds(500);

template<typename Entries>
auto* tagEntry(Entries& entries, int64_t tag)
{
    auto found = std::find_if(entries.begin(), entries.end(), [tag](const auto& entry) { return entry.first == tag; });
    return found == entries.end() ? nullptr : &*found;
}

String textOfComponent(const View& component)
{
    if (auto* field = dynamic_cast<const TextField*>(&component))
        return field->text();
    if (auto* view = dynamic_cast<const TextView*>(&component))
        return view->text();
    return {};
}

} // namespace

KPTableViewEditor::KPTableViewEditor(TableView::Style style)
    : TableViewController(style)
{
}

KPTableViewEditor::~KPTableViewEditor() = default;

void KPTableViewEditor::save()
{
    if (!canClose())
        return;
    fromForm();
    close();
}

void KPTableViewEditor::viewDidLoad()
{
    TableViewController::viewDidLoad();
    m_textFieldTags = prepareTextFieldTags();
    m_textComponentKeyboardTypes = prepareTextComponentKeyboardTypes();
    m_textComponentDefaultVariableClasses = prepareTextComponentDefaultVariableClasses();
}

void KPTableViewEditor::viewDidAppear(bool animated)
{
    TableViewController::viewDidAppear(animated);
    if (!m_navigationQuery)
        return;
    Value tag = m_navigationQuery->get("firstResponderTag");
    if (tag.isNil())
        return;
    if (RefPtr<View> target = view()->viewWithTag(tag.longLongValue()))
        target->becomeFirstResponder();
}

void KPTableViewEditor::viewWillDisappear(bool animated)
{
    TableViewController::viewWillDisappear(animated);
    stopChangeCaretPositionTimer();
}

void KPTableViewEditor::traitCollectionDidChange(InterfaceStyle previous)
{
    TableViewController::traitCollectionDidChange(previous);
    if (previous == Appearance::currentInterfaceStyle())
        return;
    m_textFieldSelBackground = nullptr;
    if (RefPtr<View> bound = boundTextComponent())
        bound->resignFirstResponder();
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
    field.resignFirstResponder();
    nextFirstResponder(&field);
    return false;
}

bool KPTableViewEditor::shouldChangeCharacters(TextField&, TextRange, const String&)
{
    // The bar refilters 0.1 s after each keystroke, once it is attached.
    return true;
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
    return true;
}

void KPTableViewEditor::beginTextEditing(View& component, const String& text)
{
    textComponentDidBeginEditing(component);
    m_oldText = text;
}

void KPTableViewEditor::endTextEditing(View& component, const String& text)
{
    textComponentDidEndEditing(component);
    if (shouldManageTextChange() && textChanged(text))
        setDirty(true);
    m_oldText = String();
}

void KPTableViewEditor::textComponentDidBeginEditing(View& component)
{
    if (shouldAdjustTextComponentStyle())
        component.setBackgroundColor(selectedBackground(component));
    if (keyboardType(component) == 0) {
        stopChangeCaretPositionTimer();
        m_boundComponent = nullptr;
        return;
    }
    m_boundComponent = &component;
    m_selectedTextRange = selectedTextRange(&component);
    startCaretPoll();
}

void KPTableViewEditor::textComponentDidEndEditing(View& component)
{
    if (shouldAdjustTextComponentStyle())
        component.setBackgroundColor(nullptr);
    if (m_boundComponent.strongRef().get() == &component)
        m_boundComponent = nullptr;
    stopChangeCaretPositionTimer();
}

void KPTableViewEditor::startCaretPoll()
{
    stopChangeCaretPositionTimer();
    m_changeCaretPositionTimer = RunLoop::main().scheduleTimer(caretPollInterval, true, [weakSelf = WeakPtr<KPTableViewEditor>(this)] {
        if (RefPtr<KPTableViewEditor> self = weakSelf.strongRef())
            self->updateCaretPosition();
    });
}

void KPTableViewEditor::updateCaretPosition()
{
    TextRange range = selectedTextRange(boundTextComponent().get());
    if (range == m_selectedTextRange)
        return;
    // The bar hears of the move once it is attached; the range is kept for it meanwhile.
    m_selectedTextRange = range;
}

void KPTableViewEditor::stopChangeCaretPositionTimer()
{
    m_changeCaretPositionTimer.invalidate();
}

void KPTableViewEditor::nextFirstResponder(View* component)
{
    if (m_textFieldTags.empty())
        return;
    auto focusable = [&](int64_t tag) -> RefPtr<View> {
        RefPtr<View> target = tableView().viewWithTag(tag);
        if (!target || target->isHidden())
            return nullptr;
        if (auto* control = dynamic_cast<Control*>(target.get()); control && !control->isEnabled())
            return nullptr;
        return target;
    };
    if (!component) {
        if (RefPtr<View> first = focusable(m_textFieldTags.front()))
            first->becomeFirstResponder();
        return;
    }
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

RefPtr<KPVariableClass> KPTableViewEditor::variableClass(const View& component) const
{
    auto* entry = tagEntry(m_textComponentDefaultVariableClasses, component.tag());
    return entry ? entry->second : nullptr;
}

int64_t KPTableViewEditor::keyboardType(View& component, const String&, const String&)
{
    return keyboardType(component);
}

std::vector<String> KPTableViewEditor::getSupplementalKeyboardItems(View& component)
{
    return KPAction::sortVariables(listVariables(component));
}

std::vector<String> KPTableViewEditor::variableProperties(const String&, String&, RefPtr<KPVariableClass>&)
{
    return {};
}

KPTableViewEditor::VariableClasses KPTableViewEditor::prepareTextComponentDefaultVariableClasses()
{
    return {};
}

RefPtr<KPVariableClass> KPTableViewEditor::variableType(const String&)
{
    return nullptr;
}

RefPtr<KPVariableClass> KPTableViewEditor::substituteVariableClass(const String&)
{
    return nullptr;
}

bool KPTableViewEditor::textChanged(const String& text) const
{
    return text.isNull() || m_oldText.isNull() || text != m_oldText;
}

void KPTableViewEditor::variableClassChooserFinished(const KPVariableClass& chosen, bool finished)
{
    RefPtr<View> component = boundTextComponent();
    if (!finished || !component)
        return;
    if (auto* field = dynamic_cast<TextField*>(component.get()))
        field->insertText(chosen.typeString());
    else if (auto* textView = dynamic_cast<TextView*>(component.get()))
        textView->insertText(chosen.typeString());
}

TextRange KPTableViewEditor::selectedTextRange(const View* component)
{
    if (auto* field = dynamic_cast<const TextField*>(component))
        return field->selectedRange();
    if (auto* textView = dynamic_cast<const TextView*>(component))
        return textView->selectedRange();
    return {};
}

void KPTableViewEditor::setNavigationQuery(RefPtr<Dictionary> query)
{
    m_navigationQuery = std::move(query);
}

void KPTableViewEditor::addTextFieldTagToList(int64_t tag)
{
    auto position = std::lower_bound(m_textFieldTags.begin(), m_textFieldTags.end(), tag);
    if (position == m_textFieldTags.end() || *position != tag)
        m_textFieldTags.insert(position, tag);
}

void KPTableViewEditor::setKeyboardTypeForTag(int64_t tag, int64_t type)
{
    if (auto* entry = tagEntry(m_textComponentKeyboardTypes, tag))
        entry->second = type;
    else
        m_textComponentKeyboardTypes.emplace_back(tag, type);
}
