/*
 * Offers keys for variables, properties and commands that fit the text at the caret, and applies
 * the tapped key to the text component. A change of items, text or caret runs refilter, which
 * passes the text through the filter; the filter asks back through FilterScreen, and the table
 * view editor supplies the answers. The pass leaves the found variable, its class and its
 * properties in members that the popups, help and icons read later. A tap arrives in
 * setTextComponentText, which runs a command or edits the text and then refilters. Popups may also
 * open by themselves from a timer that the filter's result asks for.
 */
#include "forms/KPVariableKeyboard.h"

#include "engine/KPActionContext.h"
#include "engine/KPMacroSyntax.h"
#include "forms/KPKeyboardButton.h"
#include "forms/KPSupplementalKeyboardRow.h"
#include "forms/KPTextComponent.h"
#include "forms/KPVariableKeyboardEditor.h"
#include "forms/KPVariableKeyboardFilter.h"
#include "loop/RunLoop.h"
#include "model/KPAction.h"
#include "model/KPSettings.h"
#include "model/KPVariableClass.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Log.h"
#include "runtime/Set.h"
#include "services/KPHelpSupport.h"
#include "net/URL.h"
#include "services/KPWebViewController.h"
#include "ui/AlertAction.h"
#include "ui/AlertController.h"
#include "ui/DeviceProfile.h"
#include "ui/Label.h"
#include "ui/ProgressOverlay.h"
#include "ui/SystemColors.h"
#include "ui/ViewController.h"
#include "utilities/UIColorExtended.h"
#include "utilities/UIViewExtended.h"
#include "runtime/Exception.h"
#include "runtime/Format.h"
#include <algorithm>
#include <unordered_set>

using namespace Orvex;
namespace Filter = KPVariableKeyboardFilter;
namespace Command = KPVariableKeyboardFilter::Command;

ORVEX_DEFINE_CLASS(KPVariableKeyboard)

// The filter's questions, answered by the screen behind the bar for its text component.
class KPVariableKeyboard::FilterScreen final : public Filter::Screen {
public:
    // Keeps a plain reference, which is enough because the object lives on the stack of
    // filterItemsForText for one pass.
    explicit FilterScreen(KPVariableKeyboard& keyboard)
        : m_keyboard(keyboard)
    {
    }
    int64_t keyboardType(const String& variable, const String& textAtCaret) override
    {
        return m_keyboard.effectiveKeyboardType(variable, textAtCaret);
    }
    std::vector<String> variableProperties(const String& text, String* variable, RefPtr<KPVariableClass>* type) override
    {
        return m_keyboard.variableProperties(text, variable, type);
    }

private:
    KPVariableKeyboard& m_keyboard;
};

namespace {

constexpr double minimumPopoverScreenHeight = 568;

bool variableKeyboardIsDark()
{
    return Appearance::currentInterfaceStyle() == InterfaceStyle::Dark;
}

// The built-in names of the run, made once: each key asks while it is dressed.
const Set& builtInVariableNames()
{
    static const RefPtr<Set> names = KPActionContext::systemVariables();
    return *names;
}

// Compares the text after the command prefix and does not check that the prefix was there, so
// callers test Filter::isCommand as well.
bool isCommandKey(const String& item, const char16_t* key)
{
    return Filter::removeCommandVariablePrefix(item).view() == std::u16string_view(key);
}

} // namespace

KPVariableKeyboard::KPVariableKeyboard() = default;
KPVariableKeyboard::~KPVariableKeyboard() = default;

RefPtr<KPAction> KPVariableKeyboard::action() const
{
    // The action is held weakly: this gives null once it is gone, and the keyboard does not keep
    // it alive.
    return m_action.strongRef();
}

void KPVariableKeyboard::setAction(const RefPtr<KPAction>& action)
{
    m_action = action;
}

void KPVariableKeyboard::didMoveToSuperview()
{
    // A popup still waiting on its timer belongs to the place the bar had before the move, so both
    // timers stop before the base class reacts.
    stopShowPropertiesPopupTimer();
    stopShowTypesPopupTimer();
    KPSupplementalKeyboard::didMoveToSuperview();
}

bool KPVariableKeyboard::usePopover()
{
    // The limit itself counts as large enough: a height of 568 gives true, 567 false. The popup
    // timers do not start below it.
    return DeviceProfile::current().screenSize.height >= minimumPopoverScreenHeight;
}

// Keeps the part of a name before its first dot, once and in the order of first appearance:
// "a.name", "b", "a.id" become "a", "b". The properties are found again later, from the text at
// the caret.
void KPVariableKeyboard::setItems(std::vector<Value> items)
{
    m_allItems.clear();
    m_allItems.reserve(items.size());
    // Holds views into the strings of roots, so roots is filled completely first and must not
    // change while the set is in use.
    std::unordered_set<std::u16string_view> seen;
    std::vector<String> roots;
    roots.reserve(items.size());
    for (auto& item : items) {
        String name = item.description();
        int32_t dot = name.find(u'.');
        roots.push_back(dot < 0 ? name : name.substring(0, dot));
    }
    for (auto& root : roots) {
        if (seen.insert(root.view()).second)
            m_allItems.push_back(root);
    }
    refilter(false);
}

void KPVariableKeyboard::textChanged()
{
    refilter(true);
}

void KPVariableKeyboard::caretPositionChanged()
{
    refilter(false);
}

// Rebuilds the visible keys from m_allItems, which itself stays as it was. The flag tells the
// filter whether an edit or just a caret move or new item list led here.
void KPVariableKeyboard::refilter(bool textChanged)
{
    std::vector<String> filtered;
    try {
        filtered = filterItemsForText(textComponentText(), textChanged);
    } catch (const Exception& exception) {
        // A failed pass is logged and the keys shown before it stay in place.
        Log::exception(exception);
        return;
    }
    std::vector<Value> items;
    items.reserve(filtered.size());
    for (auto& item : filtered)
        items.emplace_back(item);
    // The base version is named on purpose: this class's own setItems would cut the names to their
    // roots and call refilter again without end.
    KPSupplementalKeyboard::setItems(std::move(items));
}

void KPVariableKeyboard::setTextComponent(RefPtr<View> component)
{
    KPSupplementalKeyboard::setTextComponent(component);
    // A mode picked for the former component does not carry over to the new one. Switching stays
    // off without a component or an editor to permit it.
    setKeyboardType(KPVariableKeyboardType::Automatic);
    KPVariableKeyboardEditor* editor = tableViewEditor();
    m_allowSwitchKeyboardType = component && editor && editor->allowSwitchKeyboardType(*component);
}

String KPVariableKeyboard::textAtCaret() const
{
    String text = textComponentText();
    if (text.isEmpty())
        return {};
    // The caret is held within the text: for "abc" and a caret of 5 the result is the whole "abc".
    return text.substring(0, std::min(caretPosition(), text.length()));
}

size_t KPVariableKeyboard::caretPosition() const
{
    RefPtr<View> component = textComponent();
    // With a selection this is its start, so the selected characters do not count as text before
    // the caret.
    return component ? KPTextComponent::selectedRange(*component).location : 0;
}

// A mode chosen by the user or set from outside wins. Automatic leaves the choice to the editor,
// which may decide by component, variable and text; with no component or editor the answer is
// None.
int64_t KPVariableKeyboard::effectiveKeyboardType(const String& variable, const String& textAtCaret)
{
    if (keyboardType() != KPVariableKeyboardType::Automatic)
        return keyboardType();
    RefPtr<View> component = textComponent();
    KPVariableKeyboardEditor* editor = tableViewEditor();
    if (!component || !editor)
        return KPVariableKeyboardType::None;
    return editor->keyboardType(*component, variable, textAtCaret);
}

// Runs one filter pass and stores what it learned. refilter shows the returned items afterwards,
// so itemIcon already finds the new properties and class when it dresses them.
std::vector<String> KPVariableKeyboard::filterItemsForText(const String& text, bool textChanged)
{
    FilterScreen screen(*this);
    Filter::Input input;
    input.text = text;
    input.caret = caretPosition();
    input.variables = &m_allItems;
    input.mode = keyboardType();
    input.allowSwitchKeyboardType = m_allowSwitchKeyboardType;
    input.usePopover = usePopover();
    input.popupStyle = KPSettings::getInstance().variablesPopupStyle();
    input.textChanged = textChanged;
    Filter::Result result = Filter::filter(input, screen);
    // Each part of the state is replaced just when the pass produced it. A pass that finds no
    // variable leaves the former variable and class standing, and the properties likewise.
    if (result.listsProperties)
        m_allProperties = std::move(result.properties);
    if (result.foundVariable) {
        m_variable = result.variable;
        m_variableType = result.variableType;
    }
    if (result.startPropertiesPopupTimer)
        startShowPropertiesPopupTimer();
    if (result.startTypesPopupTimer)
        startShowTypesPopupTimer();
    return std::move(result.items);
}

// Both pointers are in and out values and may be null. The work is done on local copies, so the
// editor gets valid pointers either way and the results are written back at the end where wanted.
std::vector<String> KPVariableKeyboard::variableProperties(const String& text, String* returnVariable,
    RefPtr<KPVariableClass>* returnVariableType)
{
    KPVariableKeyboardEditor* editor = tableViewEditor();
    if (!editor)
        return {};
    String variable = returnVariable ? *returnVariable : String();
    RefPtr<KPVariableClass> type = returnVariableType ? *returnVariableType : nullptr;
    std::vector<String> properties = editor->variableProperties(text, &variable, &type);
    // When the first question yields no class, the editor may substitute one; if it reports that
    // it did, the question is put once more, starting from the variable the first call left.
    if (!type && editor->substituteVariableClass(type.get(), variable))
        properties = editor->variableProperties(text, &variable, &type);
    if (returnVariable)
        *returnVariable = variable;
    if (returnVariableType)
        *returnVariableType = type;
    return properties;
}

RefPtr<KPVariableClass> KPVariableKeyboard::variableType(const String& name)
{
    KPVariableKeyboardEditor* editor = tableViewEditor();
    if (!editor)
        return nullptr;
    String variable;
    RefPtr<KPVariableClass> type;
    // The call is made for the class it hands back and the list of properties is dropped. Unlike
    // variableProperties, this does not try a substitute class, so the result may be null.
    editor->variableProperties(name, &variable, &type);
    return type;
}

// Returns true when the item was a mode key and has been dealt with, which tells
// setTextComponentText to stop. "(A)" leads to Macro, "$()" to Variables and "(V)" to Automatic;
// another text returns false before anything has changed.
bool KPVariableKeyboard::switchKeyboardType(const String& item)
{
    if (!m_allowSwitchKeyboardType)
        return false;
    String key = Filter::removeCommandVariablePrefix(item);
    int64_t mode;
    if (key.view() == u"(A)")
        mode = KPVariableKeyboardType::Macro;
    else if (key.view() == u"$()")
        mode = KPVariableKeyboardType::Variables;
    else if (key.view() == u"(V)")
        mode = KPVariableKeyboardType::Automatic;
    else
        return false;
    setKeyboardType(mode);
    // The tapped key gives way to the command for the new mode without a full refilter. This
    // relies on the mode key being the first item.
    if (!items().empty())
        replaceItem(Filter::switchKeyboardTypeCommand(mode), 0);
    showMessage(Filter::keyboardTypeName(mode));
    return true;
}

void KPVariableKeyboard::showMessage(const String& message)
{
    RefPtr<ViewController> host = UIViewExtended::findViewController(*this);
    if (!host || !host->isViewLoaded())
        return;
    RefPtr<ProgressOverlay> overlay = ProgressOverlay::showOnView(*host->view(), true);
    overlay->setMode(ProgressOverlay::Mode::Text);
    overlay->label().setText(message);
    // The overlay leaves the view once hidden, so repeated switches do not pile up unseen
    // overlays.
    overlay->setRemoveFromSuperViewOnHide(true);
    overlay->hideAfterDelay(true, 1);
}

void KPVariableKeyboard::replaceSelection(const String& text, std::optional<size_t> caretOffset)
{
    RefPtr<View> component = textComponent();
    if (!component)
        return;
    // Read before the text goes in, because the replacement moves the selection. The offset counts
    // from here: "[]" with offset 1 put in at 4 leaves the caret at 5, between the brackets.
    size_t start = KPTextComponent::selectedRange(*component).location;
    KPTextComponent::replaceSelection(*component, text);
    if (caretOffset)
        KPTextComponent::setSelectedRange(*component, { start + *caretOffset, 0 });
}

// Steps back one place from the end of the selection, whatever character stands there, and can
// then add a dot. With the caret at 3 in "ab)" it moves to 2, and the dot gives "ab.)".
void KPVariableKeyboard::moveCaretBack(bool addingProperty)
{
    RefPtr<View> component = textComponent();
    if (!component)
        return;
    TextRange selection = KPTextComponent::selectedRange(*component);
    size_t end = selection.end();
    // The position is unsigned, so 0 has to stay 0 instead of wrapping round to a huge value.
    KPTextComponent::setSelectedRange(*component, { end > 0 ? end - 1 : 0, 0 });
    if (addingProperty)
        KPTextComponent::replaceSelection(*component, ".");
}

// Applies a tapped key, in this order: mode switch, command, then plain name. The order matters,
// since a mode key must not end up as text in the component.
void KPVariableKeyboard::setTextComponentText(const String& item, bool longTap)
{
    RefPtr<View> component = textComponent();
    int64_t type = effectiveKeyboardType(item, textAtCaret());
    if (switchKeyboardType(item))
        return;
    bool macro = type == KPVariableKeyboardType::Macro;
    if (Filter::isCommand(item)) {
        if (isCommandKey(item, Command::help)) {
            showHelpForVariableAndPromptToChooseVariableType(longTap);
            return;
        }
        if (isCommandKey(item, Command::collectionHelp)) {
            showHelpForVariable(true);
            return;
        }
        // Commands that edit the text go on to textChanged below, so the keys follow the edit,
        // while those that open something return early. The back keys act in macro mode and the
        // type delimiter outside it; in the opposite mode the tap is swallowed.
        if (isCommandKey(item, Command::index))
            replaceSelection("[]", 1);
        else if (isCommandKey(item, Command::property))
            replaceSelection(".");
        else if (macro && isCommandKey(item, Command::back))
            moveCaretBack(false);
        else if (macro && isCommandKey(item, Command::backAddingProperty))
            moveCaretBack(true);
        else if (!macro && isCommandKey(item, Command::typeDelimiter))
            replaceSelection("::");
        else if (isCommandKey(item, Command::back) || isCommandKey(item, Command::backAddingProperty) || isCommandKey(item, Command::typeDelimiter))
            return;
        else {
            showVariablesPopup(item);
            return;
        }
        textChanged();
        return;
    }
    if (!component)
        return;
    if (macro) {
        // Inside a macro the bare name is enough, and a long tap asks for it too. Elsewhere the
        // name is wrapped by macroForVariable first.
        bool inMacro = Filter::isCaretInMacro(textAtCaret().view());
        replaceSelection(longTap || inMacro ? item : KPActionContext::macroForVariable(item));
    } else if (Filter::isExpression(textComponentText().view()) || KPTextComponent::selectedRange(*component).length > 0) {
        // An expression keeps its other parts, and a selection marks exactly what to replace.
        replaceSelection(item);
    } else {
        // A plain name is exchanged as a whole: tapping "b" while "foo" stands there, with nothing
        // selected and no expression, gives "b", not "foob".
        KPTextComponent::setText(*component, item);
    }
    textChanged();
}

void KPVariableKeyboard::showVariablesPopup(const String& command)
{
    String key = Filter::removeCommandVariablePrefix(command);
    // A view into key, which must therefore stay a named local for as long as units is compared.
    std::u16string_view units = key.view();
    if (units == Command::runtime)
        showVariablesPopup(String(), "Runtime");
    else if (units == Command::action)
        showVariablesPopup("a", "Action");
    else if (units == Command::family)
        showVariablesPopup("f", "Family");
    else if (units == Command::system)
        showVariablesPopup("s", "System");
    else if (units == Command::properties)
        showPropertiesPopup();
    else if (units == Command::type)
        showTypesPopup();
}

void KPVariableKeyboard::showVariablesPopup(const String& prefix, const String& title)
{
    KPVariableKeyboardEditor* editor = tableViewEditor();
    if (!editor)
        return;
    Rect source = tapIndexPath() ? cellRectAtIndexPath(*tapIndexPath()) : Rect {};
    // The popup gets the full list of root names, not the filtered keys. It points at the last
    // tapped key, or has an empty rectangle when there is no tap path.
    editor->showVariablesPopup(prefix, m_allItems, nullptr, title, *this, source);
}

void KPVariableKeyboard::showPropertiesPopup()
{
    KPVariableKeyboardEditor* editor = tableViewEditor();
    if (!editor)
        return;
    Rect source = tapIndexPath() ? cellRectAtIndexPath(*tapIndexPath()) : Rect {};
    // Both the properties and the class come from earlier filter passes, so this needs no new
    // question to the editor.
    editor->showVariablesPopup(String(), m_allProperties, m_variableType, String(), *this, source);
}

void KPVariableKeyboard::showTypesPopup()
{
    KPVariableKeyboardEditor* editor = tableViewEditor();
    RefPtr<View> component = textComponent();
    if (!editor || !component)
        return;
    Rect source = tapIndexPath() ? cellRectAtIndexPath(*tapIndexPath()) : Rect {};
    // The starting class is the one the editor gives for the component, whereas
    // showVariableClassPopup starts from the class of the variable found at the caret.
    editor->showVariableClassPopup(editor->variableClass(*component), String(), *this, source);
}

void KPVariableKeyboard::showVariableClassPopup()
{
    KPVariableKeyboardEditor* editor = tableViewEditor();
    if (!editor)
        return;
    // An unknown class opens the chooser on a string, so that there is a selection to start from.
    RefPtr<KPVariableClass> type = m_variableType ? m_variableType : KPVariableClass::variableClass(&Classes::NSString());
    Rect source = tapIndexPath() ? cellRectAtIndexPath(*tapIndexPath()) : Rect {};
    editor->showVariableClassPopup(type, String(), *this, source);
}

std::optional<IndexPath> KPVariableKeyboard::indexOfCommand(const char16_t* command) const
{
    auto& shown = items();
    for (size_t index = 0; index < shown.size(); ++index) {
        // Both tests are needed: a variable whose name reads like the command must not be taken
        // for its key.
        if (isCommandKey(shown[index].description(), command) && Filter::isCommand(shown[index].description()))
            return IndexPath { 0, index };
    }
    return std::nullopt;
}

// Opens the properties popup by itself after a delay, as if its key had been tapped. The weak
// pointer keeps a waiting timer from holding the keyboard alive.
void KPVariableKeyboard::startShowPropertiesPopupTimer()
{
    if (!usePopover())
        return;
    WeakPtr<KPVariableKeyboard> weak(this);
    m_showPropertiesPopupTimer = RunLoop::main().scheduleTimer(std::chrono::duration<double>(popupDelaySeconds), false, [weak] {
        RefPtr<KPVariableKeyboard> keyboard = weak.strongRef();
        if (!keyboard)
            return;
        // The keys may have changed during the delay, so the command is looked up again, and
        // without it no popup opens. The tap path has to be set first, because showPropertiesPopup
        // takes its source rectangle from it.
        if (auto path = keyboard->indexOfCommand(Command::properties)) {
            keyboard->setTapIndexPath(path);
            keyboard->showPropertiesPopup();
        }
    });
}

void KPVariableKeyboard::startShowTypesPopupTimer()
{
    if (!usePopover())
        return;
    // Works like the properties timer, but for the type command, and has its own handle so that
    // the two can be stopped separately.
    WeakPtr<KPVariableKeyboard> weak(this);
    m_showTypesPopupTimer = RunLoop::main().scheduleTimer(std::chrono::duration<double>(popupDelaySeconds), false, [weak] {
        RefPtr<KPVariableKeyboard> keyboard = weak.strongRef();
        if (!keyboard)
            return;
        if (auto path = keyboard->indexOfCommand(Command::type)) {
            keyboard->setTapIndexPath(path);
            keyboard->showTypesPopup();
        }
    });
}

void KPVariableKeyboard::showHelpForVariableAndPromptToChooseVariableType(bool longTap)
{
    KPVariableKeyboardEditor* editor = tableViewEditor();
    // A long tap on a variable whose class the editor can substitute goes to the class popup
    // instead of help. Otherwise an unknown class also leads there, a plain class opens its help
    // at once, and a collection first asks whether the container or the element is meant.
    if (longTap && m_variableType && editor
        && editor->substituteVariableClass(m_variableType.get(), Filter::rootVariable(m_variable))) {
        showVariableClassPopup();
        return;
    }
    if (!m_variableType) {
        showVariableClassPopup();
        return;
    }
    if (!m_variableType->collectionClass()) {
        showHelpForVariable(false);
        return;
    }
    RefPtr<ViewController> host = UIViewExtended::findViewController(*this);
    if (!host)
        return;
    String title = format("Help for '%@'", { m_variableType->description() });
    auto sheet = AlertController::create(title, String(), AlertController::Style::ActionSheet);
    // The sheet can outlast the keyboard, so its actions hold it weakly and do nothing once it is
    // gone. The class is read again when an action runs, not kept from the time the sheet opened.
    WeakPtr<KPVariableKeyboard> weak(this);
    sheet->addAction(AlertAction::create(m_variableType->collectionClassTitle(), AlertAction::Style::Default, [weak](AlertAction&) {
        if (auto keyboard = weak.strongRef())
            keyboard->showHelpForVariable(true);
    }));
    sheet->addAction(AlertAction::create(m_variableType->elementClassTitle(), AlertAction::Style::Default, [weak](AlertAction&) {
        if (auto keyboard = weak.strongRef())
            keyboard->showHelpForVariable(false);
    }));
    sheet->addAction(AlertAction::create("Cancel", AlertAction::Style::Cancel));
    host->presentViewController(sheet, true);
}

void KPVariableKeyboard::showHelpForVariable(bool container)
{
    showHelpForVariable(container, m_variableType.get(), UIViewExtended::findViewController(*this));
}

RefPtr<KPWebViewController> KPVariableKeyboard::showHelpForVariable(
    bool container, const KPVariableClass* type, RefPtr<ViewController> parent)
{
    const ClassInfo* info = nullptr;
    if (type)
        info = container ? type->collectionClass() : type->elementClass();
    // Without a class, or when the container is asked for and there is no collection, the page of
    // the base Object class is used.
    if (!info)
        info = &Object::staticClass();
    String page = KPHelpSupport::helpFileForType(info->name());
    // A class that has no page of its own falls back to the general one.
    if (KPWebViewController::helpPagePath(page).isNull())
        page = "type-unknown";
    return KPWebViewController::showWithLocalFile(page, String(), std::move(parent), false, nullptr);
}

String KPVariableKeyboard::itemDisplayTitle(const Value& item) const
{
    return Filter::removeCommandVariablePrefix(item.description());
}

RefPtr<Image> KPVariableKeyboard::iconForVariable(const String& name, const Color& tint)
{
    RefPtr<KPVariableClass> type = variableType(name);
    // A name for which the editor knows no class gets no icon.
    return type ? KPAction::iconForVariableType(*type, &tint) : nullptr;
}

RefPtr<Color> KPVariableKeyboard::iconTintColor()
{
    return variableKeyboardIsDark() ? SystemColors::label(InterfaceStyle::Dark) : SystemColors::black();
}

// Picks the icon by kind of key. Among commands just the help key has one, that of the current
// variable's class. A property is resolved against that class, and other names are looked up as
// variables. Properties are tested first, so a name that is both gets the property's icon.
RefPtr<Image> KPVariableKeyboard::itemIcon(const Value& value) const
{
    String item = value.description();
    RefPtr<Color> tint = iconTintColor();
    if (Filter::isCommand(item)) {
        if (isCommandKey(item, Command::help) && m_variableType)
            return KPAction::iconForVariableType(*m_variableType, tint.get());
        return nullptr;
    }
    if (std::find(m_allProperties.begin(), m_allProperties.end(), item) != m_allProperties.end()) {
        RefPtr<KPVariableClass> type = KPAction::propertyClass(item, m_variableType.get());
        return type ? KPAction::iconForVariableType(*type, tint.get()) : nullptr;
    }
    // iconForVariable is not const because it questions the editor; the cast lets this const
    // method use it.
    return const_cast<KPVariableKeyboard&>(*this).iconForVariable(item, *tint);
}

void KPVariableKeyboard::setupButton(KPKeyboardButton& button, IndexPath path, KPSupplementalKeyboardRow& row)
{
    // The base goes first: the title is read back from the button below, and the colours set at
    // the end must stand over its own.
    KPSupplementalKeyboard::setupButton(button, path, row);
    String item = row.itemAtIndexPath(path).description();
    bool dark = variableKeyboardIsDark();
    RefPtr<Color> labelColor = SystemColors::label(dark ? InterfaceStyle::Dark : InterfaceStyle::Light);
    RefPtr<Color> darkDefault = Color::create(0.23, 0.23, 0.23, 1);
    auto rgb = [](double red, double green, double blue) { return Color::create(red, green, blue, 1); };
    RefPtr<Color> light = SystemColors::white();
    RefPtr<Color> darkBackground = darkDefault;
    RefPtr<Color> darkTitle = labelColor;
    String title = button.title();
    bool isCommand = Filter::isCommand(item);
    KPMacroSyntax::ScopeKind scope = KPMacroSyntax::scopeKindOf(title.view());
    // Gives a scope command and the variables of that scope the same colours: a command is matched
    // by its key, a name by the scope of its title.
    auto scoped = [&](const char16_t* key, KPMacroSyntax::ScopeKind kind) {
        return isCommand ? isCommandKey(item, key) : scope == kind;
    };
    if (isCommand && (isCommandKey(item, Command::help) || isCommandKey(item, Command::collectionHelp))) {
        light = rgb(0.5, 1, 0.5);
        darkBackground = rgb(0.1, 0.5, 0.1);
    } else if (scoped(Command::system, KPMacroSyntax::ScopeKind::System)) {
        light = rgb(0.7, 0.7, 1);
        darkTitle = rgb(0.7, 0.7, 1);
    } else if (scoped(Command::action, KPMacroSyntax::ScopeKind::Local)) {
        light = rgb(1, 1, 0.7);
        darkTitle = rgb(1, 1, 0.7);
    } else if (scoped(Command::family, KPMacroSyntax::ScopeKind::Family)) {
        light = rgb(1, 0.7, 1);
        darkTitle = rgb(1, 0.7, 1);
    } else if (isCommand && isCommandKey(item, Command::runtime)) {
    } else if (isCommand && isCommandKey(item, Command::properties)) {
        darkBackground = rgb(0.23, 0.23, 0.3);
    } else if (isCommand) {
        // Commands not matched earlier end up grey. The runtime command has an empty branch above
        // so that it keeps the default colours and does not land here.
        light = rgb(168.0 / 255, 179.0 / 255, 188.0 / 255);
        darkBackground = rgb(0.38, 0.38, 0.38);
    } else if (builtInVariableNames().contains(Value(item))) {
        // Reached by built-in names whose title matched none of the scopes above.
        light = UIColorExtended::colorWithHexString("F0F0F0");
        darkTitle = rgb(0.7, 0.7, 1);
    }
    // The light title is black whatever the branch, so the branches vary just the light
    // background, the dark background and the dark title.
    button.setBackgroundColor(dark ? darkBackground : light);
    button.setTitleColor(dark ? darkTitle : SystemColors::black());
}

RefPtr<KPVariableClass> KPVariableKeyboard::variableType() const
{
    return m_variableType;
}

void KPVariableKeyboard::setVariableType(RefPtr<KPVariableClass> type)
{
    // Holds until the next filter pass that finds a variable, which overwrites it. Help and the
    // popups use the new class at once, but the visible keys are not refreshed here.
    m_variableType = std::move(type);
}
