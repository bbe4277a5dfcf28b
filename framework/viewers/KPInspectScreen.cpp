/*
 * Shows the data of a stopped run as a list, as text or as JSON, above a toolbar with Cancel,
 * Options, Mute and Resume. updateContent picks the form from m_inspectType and the kind of data,
 * and replaces the only screen in an inner navigation controller. What the buttons do, and which
 * are visible, depends on the calls the delegate says it answers. When a row is edited, this
 * screen puts itself between the named-value editor and that editor's delegate, supplies variable
 * names from the run, and passes the result on.
 */
#include "viewers/KPInspectScreen.h"

#include "viewers/KPInspectListEditor.h"
#include "viewers/KPInspectViewController_Options.h"
#include "viewers/KPNamedValueEditor.h"
#include "viewers/KPTextViewController.h"
#include "engine/KPControllerRootView.h"
#include "engine/KPProgress.h"
#include "engine/KPRuntimeActionContext.h"
#include "engine/KPTasks.h"
#include "engine/KPUtilityStoryboard.h"
#include "model/KPAction.h"
#include "runtime/Array.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Dictionary.h"
#include "runtime/Format.h"
#include "runtime/Log.h"
#include "serialization/JSONWriter.h"
#include "services/KPBundleImage.h"
#include "services/KPScreenCalls.h"
#include "ui/Appearance.h"
#include "ui/BarButtonItem.h"
#include "ui/NavigationController.h"
#include "ui/NavigationItem.h"
#include "ui/PopoverPresentationController.h"
#include "ui/SystemColors.h"
#include "ui/Toolbar.h"
#include "utilities/KPDictionaryEntry.h"
#include "utilities/UIBarButtonItemExtended.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPInspectScreen)

namespace {

constexpr int64_t photoDataType = 12;

// What JSON can hold of a value: containers walked, entries as key -> value, anything else JSON has no
// form for as its description.
Value jsonForm(const Value& value)
{
    // These already have a JSON form and end the recursion.
    if (value.isNil() || value.isNull() || value.isString() || value.isNumber())
        return value;
    if (auto* entry = value.as<KPDictionaryEntry>())
        return Value(Dictionary::create({ { entry->key().description(), jsonForm(entry->value()) } }));
    if (Array* array = value.asArray()) {
        // A list made up only of entries reads better as one object: the entries a = 1 and b = 2
        // become {"a": 1, "b": 2}. If a key occurs twice, the later entry is set over the earlier
        // one. An empty list stays a list, which is why the flag starts as false for it.
        bool entries = !array->isEmpty();
        for (const Value& element : array->items())
            entries = entries && element.as<KPDictionaryEntry>();
        if (entries) {
            auto dictionary = Dictionary::create();
            for (const Value& element : array->items()) {
                auto* entry = element.as<KPDictionaryEntry>();
                dictionary->set(entry->key().description(), jsonForm(entry->value()));
            }
            return Value(dictionary);
        }
        auto list = Array::create();
        for (const Value& element : array->items())
            list->append(jsonForm(element));
        return Value(list);
    }
    if (Dictionary* dictionary = value.asDictionary()) {
        auto copy = Dictionary::create();
        // JSON keys must be strings, so other keys are replaced by their descriptions.
        for (const auto& [key, element] : dictionary->entries())
            copy->set(key.description(), jsonForm(element));
        return Value(copy);
    }
    return value.description();
}

} // namespace

RefPtr<KPInspectScreen> KPInspectScreen::newInstance()
{
    return KPUtilityStoryboard::instantiate<KPInspectScreen>();
}

String KPInspectScreen::jsonText(const Value& data)
{
    Value form = jsonForm(data);
    // A bare string, number or nil at the top level is not written; the empty result makes
    // updateContent show its "No JSON representation" text.
    if (!form.isObject())
        return {};
    SerializationError error;
    std::optional<std::string> text = JSONWriter::write(form, true, &error);
    if (!text) {
        Log::write("Exception occurred: %@, %@", { String("JSON"), String(error.message) });
        return {};
    }
    return String(*text);
}

KPInspectScreen::KPInspectScreen()
{
    // The buttons are made here and not in loadView, so their accessors and setButtonsEnabled work
    // before the view is loaded.
    m_btnCancel = BarButtonItem::withSystemItem(BarButtonItem::SystemItem::Cancel, KPScreenCalls::senderAction(*this, &KPInspectScreen::doCancel));
    m_btnCancel->setAccessibilityIdentifier("btnCancel");
    m_btnOptions = BarButtonItem::withTitle("Options", BarButtonItem::Style::Plain, KPScreenCalls::senderAction(*this, &KPInspectScreen::doOptions));
    m_btnOptions->setAccessibilityIdentifier("btnOptions");
    m_btnMute = BarButtonItem::withImage(KPBundleImage::named("stop-sign-selected"), BarButtonItem::Style::Plain,
        KPScreenCalls::senderAction(*this, &KPInspectScreen::doMute));
    m_btnMute->setAccessibilityIdentifier("btnMute");
    m_btnResume = BarButtonItem::withTitle("Resume", BarButtonItem::Style::Done, KPScreenCalls::senderAction(*this, &KPInspectScreen::doResume));
    m_btnResume->setAccessibilityIdentifier("btnResume");
}

KPInspectScreen::~KPInspectScreen() = default;

BarButtonItem& KPInspectScreen::btnCancel()
{
    return *m_btnCancel;
}

BarButtonItem& KPInspectScreen::btnOptions()
{
    return *m_btnOptions;
}

BarButtonItem& KPInspectScreen::btnMute()
{
    return *m_btnMute;
}

BarButtonItem& KPInspectScreen::btnResume()
{
    return *m_btnResume;
}

NavigationController& KPInspectScreen::container()
{
    // Loading the view creates the container, so a caller may ask for it at any time.
    view();
    return *m_container;
}

void KPInspectScreen::setActionContext(KPRuntimeActionContext* context)
{
    m_actionContext = RefPtr<KPRuntimeActionContext>(context);
}

void KPInspectScreen::setTitle(const String& title, const String& variable)
{
    // Kept here as well as passed on, because each inspectAsList creates a new list editor that
    // has to be given the titles again.
    m_variableTitles[variable] = title;
    if (m_listEditor)
        m_listEditor->setTitle(title, variable);
}

void KPInspectScreen::loadView()
{
    auto root = make<KPControllerRootView>(KPScreenCalls::weakCall(*this, &KPInspectScreen::layout));
    root->setBackgroundColor(SystemColors::systemBackground(Appearance::currentInterfaceStyle()));
    m_toolbar = make<Toolbar>();
    m_toolbar->setAccessibilityIdentifier("toolbar");
    auto space = [] { return BarButtonItem::withSystemItem(BarButtonItem::SystemItem::FlexibleSpace, {}); };
    // Cancel has to stay the first item: updateButtons replaces the front one when it turns into
    // Close.
    m_toolbar->setItems({ m_btnCancel, space(), m_btnOptions, space(), m_btnMute, space(), m_btnResume });
    // The empty controller is a placeholder until updateContent sets the real screen.
    m_container = NavigationController::create(make<ViewController>());
    addChildViewController(m_container);
    root->addSubview(m_container->view());
    root->addSubview(m_toolbar);
    setView(root);
    UIBarButtonItemExtended::setAltHidden(*m_btnMute, true);
    UIBarButtonItemExtended::setAltHidden(*m_btnResume, true);
    updateButtons();
}

void KPInspectScreen::layout()
{
    Rect bounds = view()->bounds();
    double toolbarHeight = 44;
    // In a view 800 points high the toolbar starts at 756 and the container takes the 756 points
    // above it.
    m_toolbar->setFrame({ { 0, bounds.size.height - toolbarHeight }, { bounds.size.width, toolbarHeight } });
    m_container->view()->setFrame({ { 0, 0 }, { bounds.size.width, bounds.size.height - toolbarHeight } });
}

void KPInspectScreen::viewWillAppear(bool animated)
{
    ViewController::viewWillAppear(animated);
    updateButtons();
    updateContent(false);
}

bool KPInspectScreen::canMute() const
{
    // The delegate is asked for permission only after it has said that it answers both calls.
    return answers(KPInspectViewControllerDelegate::AnswersMute) && answers(KPInspectViewControllerDelegate::AnswersCanMute)
        && m_delegate->inspectViewControllerCanMuteBreakpoint();
}

void KPInspectScreen::updateButtons()
{
    bool resume = answers(KPInspectViewControllerDelegate::AnswersResume);
    UIBarButtonItemExtended::setAltHidden(*m_btnResume, !resume);
    UIBarButtonItemExtended::setAltHidden(*m_btnMute, !answers(KPInspectViewControllerDelegate::AnswersMute));
    // With nothing to resume, Cancel becomes Close. The title check makes the swap happen once,
    // although this method runs at loading and again at each appearance. The new button keeps the
    // action and the identifier of the old one.
    if (!resume && m_btnCancel->title() != "Close") {
        auto close = BarButtonItem::withTitle("Close", BarButtonItem::Style::Done, KPScreenCalls::senderAction(*this, &KPInspectScreen::doCancel));
        close->setAccessibilityIdentifier("btnCancel");
        m_btnCancel = close;
        if (m_toolbar) {
            auto items = m_toolbar->items();
            if (!items.empty())
                items.front() = close;
            m_toolbar->setItems(items);
        }
    }
    // Decides the mute button for good: it shows only if the delegate handles muting and allows it
    // now.
    UIBarButtonItemExtended::setAltHidden(*m_btnMute, !canMute());
}

void KPInspectScreen::doResume()
{
    if (answers(KPInspectViewControllerDelegate::AnswersResume))
        m_delegate->inspectViewControllerResume();
}

void KPInspectScreen::doCancel()
{
    // A delegate that answers the cancel call takes over closing; otherwise the screen dismisses
    // itself.
    if (answers(KPInspectViewControllerDelegate::AnswersCancel)) {
        m_delegate->inspectViewControllerCancel();
        return;
    }
    dismissViewController(true);
}

void KPInspectScreen::doMute()
{
    // The state is switched first, so the delegate receives the new value.
    setMute(!m_mute);
    if (answers(KPInspectViewControllerDelegate::AnswersMute))
        m_delegate->inspectViewControllerMuteBreakpoint(m_mute);
}

void KPInspectScreen::setMute(bool mute)
{
    // Setting the state it already has must not bring up the popup again.
    if (mute == m_mute)
        return;
    m_mute = mute;
    m_btnMute->setImage(KPBundleImage::named(mute ? "stop-sign" : "stop-sign-selected"));
    KPProgress::sharedInstance()->popup(format("Breakpoint %@", { String(mute ? "Muted" : "Unmuted") }), String());
}

void KPInspectScreen::setButtonsEnabled(bool enabled)
{
    for (auto* button : { m_btnCancel.get(), m_btnOptions.get(), m_btnMute.get(), m_btnResume.get() })
        button->setEnabled(enabled);
}

void KPInspectScreen::doOptions()
{
    // A true result means that the delegate has dealt with the options itself.
    if (m_delegate && m_delegate->inspectViewControllerOptions())
        return;
    auto options = KPInspectViewController_Options::newInstance();
    options->setInspectViewController(RefPtr<KPInspectScreen>(this));
    options->setModalPresentationStyle(ModalPresentationStyle::Popover);
    options->setPreferredContentSize({ 300, 80 });
    if (auto* popover = options->popoverPresentationController()) {
        popover->setBarButtonItem(m_btnOptions);
        popover->setDelegate(this);
    }
    // The toolbar is disabled while the popover is up and enabled again by optionsDidDisappear. If
    // presenting fails there is no popover to disappear, so the buttons are enabled at once.
    setButtonsEnabled(false);
    if (!presentViewController(options, true))
        setButtonsEnabled(true);
}

void KPInspectScreen::optionsDidDisappear()
{
    setButtonsEnabled(true);
}

void KPInspectScreen::showText(const String& text)
{
    // Text has no list behind it: clearing the pointer keeps later titles and editor questions
    // from reaching a list that is no longer shown.
    m_listEditor = nullptr;
    auto screen = KPTextViewController::newInstance();
    screen->setReadOnly(true);
    screen->setText(text);
    // The title "Result|Step 2" gives the title "Result" and the prompt "Step 2"; parts after the
    // second are ignored.
    std::vector<String> parts = title().split("|");
    screen->setTitle(parts.empty() ? title() : parts[0]);
    if (parts.size() > 1)
        screen->navigationItem().setPrompt(parts[1]);
    screen->navigationItem().setLeftBarButtonItems({});
    screen->navigationItem().setRightBarButtonItems({});
    container().setViewControllers({ screen }, false);
}

void KPInspectScreen::inspectAsList(const Array& list, int64_t dataType)
{
    auto editor = KPInspectListEditor::newInstance();
    KPListEditor::newInstance(editor, Value(const_cast<Array*>(&list)), dataType, title(), this, false, String());
    // Must come before the editor appears, since its viewWillAppear creates the add button only if
    // there is a context.
    editor->setActionContext(m_actionContext.get());
    editor->setAccessGranted(KPAction::accessAll());
    // Loaded before the left items are cleared, so that items set during loading go too.
    editor->view();
    editor->navigationItem().setLeftBarButtonItems({});
    for (const auto& [variable, variableTitle] : m_variableTitles)
        editor->setTitle(variableTitle, variable);
    m_listEditor = editor;
    container().setViewControllers({ editor }, false);
}

void KPInspectScreen::updateContent(bool chosen)
{
    // A string is shown as text unless the user has chosen a form. Type 2 forces text for any
    // data, while a string with a chosen type of 0 goes on to become a list of one row.
    if ((!chosen && m_data.isString()) || m_inspectType == 2) {
        showText(m_data.description());
        return;
    }
    if (m_inspectType == 3) {
        String text = jsonText(m_data);
        showText(text.isNull() ? String("No JSON representation") : text);
        return;
    }
    int64_t dataType = m_inspectType == 1 ? photoDataType : 0;
    if (Array* list = m_data.asArray()) {
        inspectAsList(*list, dataType);
    } else if (Dictionary* dictionary = m_data.asDictionary()) {
        // A dictionary is listed as one entry per row, the form in which the list editor can watch
        // values.
        RefPtr<Array> entries = KPDictionaryEntry::entries(*dictionary);
        inspectAsList(*entries, dataType);
    } else {
        // A single value becomes a list of one row, and nil an empty list.
        auto single = Array::create();
        if (!m_data.isNil())
            single->append(m_data);
        inspectAsList(*single, dataType);
    }
}

void KPInspectScreen::listEditorEditWillStart(KPListEditor&, const Value&, ViewController& screen, KPDataDescriptor&)
{
    auto* editor = dynamic_cast<KPNamedValueEditor*>(&screen);
    if (!editor || !m_listEditor)
        return;
    // The view is loaded first, so that the titles and prompts below have fields to go to.
    editor->view();
    if (m_listEditor->macroMode()) {
        editor->setValueTitle("Macro");
    } else {
        editor->setNameTitle("Variable");
        editor->setNamePrompt("'input' if left blank");
        // A variable's value is looked up in the run, so only its name can be typed.
        editor->setValueEditable(false);
    }
    // The editor's own delegate is remembered so that the result can be passed on. The check keeps
    // this screen from being stored as its own original, which would make namedValueEditorFinished
    // call itself. If the delegate is an Object, the keeper holds a reference to it until the
    // editor finishes.
    if (editor->delegate() != this) {
        m_editorDelegate = editor->delegate();
        m_editorDelegateKeeper = RefPtr<Object>(dynamic_cast<Object*>(m_editorDelegate));
    }
    editor->setDelegate(this);
}

void KPInspectScreen::namedValueEditorFinished(KPNamedValueEditor& editor, bool saved)
{
    KPNamedValueEditorDelegate* original = m_editorDelegate;
    // The fields are emptied before the call, so the original delegate may start another edit from
    // it without its new values being wiped afterwards. The local keeper holds the original until
    // the call returns.
    RefPtr<Object> keeper = std::move(m_editorDelegateKeeper);
    m_editorDelegate = nullptr;
    if (original)
        original->namedValueEditorFinished(editor, saved);
}

std::vector<String> KPInspectScreen::namedValueEditorListVariables(KPNamedValueEditor&, View&)
{
    // Variables can be listed only through the action of a run; without one the editor gets no
    // suggestions.
    auto* action = m_actionContext ? Value(m_actionContext->action()).as<KPAction>() : nullptr;
    if (!action)
        return {};
    RefPtr<KPTasks> workflow = action->runtimeTasks();
    return action->listVariables(true, true, m_actionContext.get(), workflow.get());
}

std::vector<String> KPInspectScreen::namedValueEditorVariableProperties(KPNamedValueEditor&, const String& variable, RefPtr<KPVariableClass>* returnVariableType)
{
    auto* action = m_actionContext ? Value(m_actionContext->action()).as<KPAction>() : nullptr;
    if (!action)
        return {};
    String returnVariable;
    return action->variableProperties(variable, &returnVariable, returnVariableType, nullptr);
}

std::optional<int64_t> KPInspectScreen::namedValueEditorKeyboardTypeForName(KPNamedValueEditor&)
{
    // Outside macro mode both fields use type 1; in macro mode the name uses 0 and the value 2.
    return m_listEditor && m_listEditor->macroMode() ? 0 : 1;
}

std::optional<int64_t> KPInspectScreen::namedValueEditorKeyboardTypeForValue(KPNamedValueEditor&)
{
    return m_listEditor && m_listEditor->macroMode() ? 2 : 1;
}
