/*
 * Edits one shortcut of an action and hands the result to a delegate. On the first appearance
 * `toForm` copies the shortcut into the controls and into a cloned argument list; edits stay there
 * until `fromForm` writes them back, so Cancel leaves the shortcut's settings as they were.
 * `updateCheckboxes` settles which switches may be on together. Done checks the form before
 * writing it, Back writes it unchecked, and both end like Cancel in `closeImpl`, which tells the
 * delegate once.
 */
#include "services/KPShortcutViewController.h"

#include "engine/KPControllerRootView.h"
#include "engine/KPRuntimeActionContext.h"
#include "engine/KPTasks.h"
#include "image/Image.h"
#include "loop/RunLoop.h"
#include "model/KPAction.h"
#include "net/URL.h"
#include "runtime/Array.h"
#include "runtime/ClassBuilder.h"
#include "runtime/WeakPtr.h"
#include "services/KPBundleImage.h"
#include "services/KPScreenCalls.h"
#include "services/KPShortcut.h"
#include "services/KPShortcutViewControllerDelegate.h"
#include "services/KPWebViewController.h"
#include "ui/AlertAction.h"
#include "ui/AlertController.h"
#include "ui/BarButtonItem.h"
#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/NavigationController.h"
#include "ui/NavigationItem.h"
#include "ui/Storyboard.h"
#include "ui/Switch.h"
#include "ui/SystemColors.h"
#include "ui/TableView.h"
#include "ui/TableViewCell.h"
#include "ui/TextField.h"
#include "utilities/KPNamedValue.h"
#include "utilities/NSArrayExtended.h"
#include "utilities/UIImageExtended.h"
#include <chrono>
#include <mutex>

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPShortcutViewController)

namespace {

constexpr double shortcutRowHeight = 44;
constexpr const char* shortcutArgumentCell = "argumentCell";
// The workflow types a background shortcut can start.
constexpr int64_t siriWorkflowType = 1024;
constexpr int64_t backgroundWorkflowType = 8;

// Names have to match exactly, case included; elements that are no named values are passed over.
bool listHoldsName(const Array& list, const String& name)
{
    for (const Value& element : list) {
        if (auto* argument = element.as<KPNamedValue>(); argument && argument->name() == name)
            return true;
    }
    return false;
}

} // namespace

KPShortcutViewController::KPShortcutViewController() : m_arguments(Array::create())
{
}

KPShortcutViewController::~KPShortcutViewController()
{
    // The table is reference-counted and may outlive the screen, so it must not go on asking it
    // for rows. It is null when the view was never loaded.
    if (m_argumentsTable)
        m_argumentsTable->setDataSource(nullptr);
}

RefPtr<KPAction> KPShortcutViewController::action() const
{
    return m_action;
}

void KPShortcutViewController::setAction(RefPtr<KPAction> action)
{
    m_action = std::move(action);
}

// Call this before the screen first appears. A shortcut set later would not reach the controls,
// yet `fromForm` would write their values into it.
void KPShortcutViewController::setShortcut(RefPtr<KPShortcut> shortcut)
{
    m_shortcut = std::move(shortcut);
}

RefPtr<KPShortcutViewController> KPShortcutViewController::newInstanceForAction(RefPtr<KPAction> action)
{
    // The screen is registered once per process, however many instances are made. The registered
    // function makes this class, which the cast below relies on: its result is used without a null
    // check.
    static std::once_flag once;
    std::call_once(once, [] {
        Storyboard::named("Main")->registerScreen(
            "siriShortcutViewController", [] { return make<KPShortcutViewController>(); });
    });
    RefPtr<ViewController> made
        = Storyboard::named("Main")->instantiateViewControllerWithIdentifier("siriShortcutViewController");
    RefPtr<KPShortcutViewController> screen(dynamic_cast<KPShortcutViewController*>(made.get()));
    screen->setAction(std::move(action));
    screen->setAllowShortcutTypeChange(true);
    return screen;
}

RefPtr<KPShortcut> KPShortcutViewController::shortcut()
{
    // A screen that was given no shortcut edits a fresh one. It is kept, so `toForm`, `fromForm`
    // and the delegate all deal with the same object.
    if (!m_shortcut)
        m_shortcut = make<KPShortcut>();
    return m_shortcut;
}

void KPShortcutViewController::setAllowShortcutTypeChange(bool allow)
{
    bool changed = allow != m_allowShortcutTypeChange;
    m_allowShortcutTypeChange = allow;
    // Before the view is loaded the flag is only stored, and layout and switch rules read it
    // later. Without the test this setter would load the view, because `updateCheckboxes` asks for
    // it.
    if (changed && isViewLoaded()) {
        updateCheckboxes();
        view()->setNeedsLayout();
    }
}

TextField& KPShortcutViewController::nameField()
{
    // Asking for the view loads it when needed, and `loadView` makes the controls; before that the
    // pointer is null. The switch accessors below rely on the same step.
    view();
    return *m_nameField;
}

Switch& KPShortcutViewController::siriShortcutSwitch()
{
    view();
    return *m_siriSwitch;
}

Switch& KPShortcutViewController::launchInBackgroundSwitch()
{
    view();
    return *m_backgroundSwitch;
}

Switch& KPShortcutViewController::promptToLaunchSwitch()
{
    view();
    return *m_promptSwitch;
}

Switch& KPShortcutViewController::xCallbackSwitch()
{
    view();
    return *m_xCallbackSwitch;
}

void KPShortcutViewController::loadView()
{
    auto screen = make<KPControllerRootView>(KPScreenCalls::weakCall(*this, &KPShortcutViewController::layoutScreen));
    screen->setBackgroundColor(SystemColors::white());
    // The helpers for buttons, labels and switches also add what they make to the screen. The one
    // for bar items does not, since those go to the navigation bar or the toolbar.
    auto button = [&](const char* title, const char* identifier, void (KPShortcutViewController::*method)()) {
        auto made = make<Button>();
        made->setTitle(title);
        made->setAccessibilityIdentifier(identifier);
        made->addTarget(KPScreenCalls::controlAction(*this, method), ControlEvent::TouchUpInside);
        screen->addSubview(made);
        return made;
    };
    auto label = [&](const char* text) {
        auto made = make<Label>();
        made->setText(text);
        screen->addSubview(made);
        return made;
    };
    auto toggle = [&](const char* identifier, void (KPShortcutViewController::*method)()) {
        auto made = make<Switch>();
        made->setAccessibilityIdentifier(identifier);
        made->addTarget(KPScreenCalls::controlAction(*this, method), ControlEvent::ValueChanged);
        screen->addSubview(made);
        return made;
    };
    auto item = [&](const char* title, const char* identifier, BarButtonItem::Style style,
                    void (KPShortcutViewController::*method)()) {
        auto made = BarButtonItem::withTitle(title, style, KPScreenCalls::senderAction(*this, method));
        made->setAccessibilityIdentifier(identifier);
        return made;
    };
    // Cancel, Done and Back are all made here; `viewWillAppear` picks the ones the bar shows.
    m_cancelItem = item("Cancel", "cancel", BarButtonItem::Style::Plain, &KPShortcutViewController::doCancel);
    m_doneItem = item("Done", "done", BarButtonItem::Style::Done, &KPShortcutViewController::doDone);
    m_backItem = item("Back", "back", BarButtonItem::Style::Plain, &KPShortcutViewController::goBack);
    setToolbarItems({ item("Help", "help", BarButtonItem::Style::Plain, &KPShortcutViewController::doHelp) });
    m_nameField = make<TextField>();
    m_nameField->setPlaceholder("Name");
    m_nameField->setAccessibilityIdentifier("name");
    screen->addSubview(m_nameField);
    m_siriLabel = label("Voice Shortcut");
    m_siriSwitch = toggle("siriShortcut", &KPShortcutViewController::siriShortcutChanged);
    m_backgroundLabel = label("Launch in Background");
    m_backgroundSwitch = toggle("launchInBackground", &KPShortcutViewController::launchInBackgroundChanged);
    m_promptLabel = label("Prompt to Launch");
    m_promptSwitch = toggle("promptToLaunch", &KPShortcutViewController::promptToLaunchChanged);
    m_xCallbackLabel = label("X-Callback URL");
    m_xCallbackSwitch = toggle("xCallbackURL", &KPShortcutViewController::xCallbackChanged);
    m_argumentsLabel = label("Arguments");
    m_argumentsLabel->setFont(Font::named("System Bold", 15));
    m_addArgumentButton = button("", "addArgument", &KPShortcutViewController::addArgument);
    m_argumentsTable = make<TableView>();
    m_argumentsTable->setRowHeight(32);
    m_argumentsTable->setAllowsSelection(false);
    m_argumentsTable->setEditing(true);
    screen->addSubview(m_argumentsTable);
    setView(screen);
}

void KPShortcutViewController::viewDidLoad()
{
    // Filling the form waits for `viewWillAppear`, when the screen can have its navigation
    // controller, whose title `toForm` sets as well.
    m_needsForm = true;
    if (RefPtr<Image> add = KPBundleImage::named("add"))
        m_addArgumentButton->setImage(UIImageExtended::imageWithTintColor(*add, *view()->tintColor()));
    // The cell has to be registered before the data source is set, because the table can ask for
    // rows from then on and `cellForRowAtIndexPath` dequeues by this identifier.
    m_argumentsTable->registerCell(
        shortcutArgumentCell, [] { return make<TableViewCell>(TableViewCell::Style::Value1, shortcutArgumentCell); });
    m_argumentsTable->setDataSource(this);
}

// A screen without a navigation controller, or with an empty stack, counts as first. False
// therefore implies that there is a controller, and `closeImpl` depends on this when it pops.
bool KPShortcutViewController::isFirstOfStack() const
{
    RefPtr<NavigationController> navigation = navigationController();
    return !navigation || navigation->viewControllers().empty() || navigation->viewControllers().front().get() == this;
}

void KPShortcutViewController::viewWillAppear(bool)
{
    view();
    if (RefPtr<NavigationController> navigation = navigationController()) {
        navigation->setNavigationBarHidden(false);
        // Recorded only once per stay on screen. A second appearance without a disappearance in
        // between would otherwise record the state set on the next line instead of the stack's
        // own.
        if (!m_stackToolbarHidden)
            m_stackToolbarHidden = navigation->isToolbarHidden();
        navigation->setToolbarHidden(false);
    }
    // An existing shortcut pushed onto another screen's stack is left by its own way back, which saves it.
    if (!isFirstOfStack() && !m_isNew) {
        navigationItem().setLeftBarButtonItems({ m_backItem });
        navigationItem().setRightBarButtonItems({});
    } else {
        navigationItem().setLeftBarButtonItems({ m_cancelItem });
        navigationItem().setRightBarButtonItems({ m_doneItem });
    }
    // Runs once per loaded view. Coming back from a screen shown above this one must not replace
    // the user's edits with the stored values.
    if (m_needsForm) {
        m_needsForm = false;
        toForm();
    }
    view()->setNeedsLayout();
}

void KPShortcutViewController::viewWillDisappear(bool)
{
    // The screen below gets the stack's toolbar back as it had it.
    RefPtr<NavigationController> navigation = navigationController();
    if (navigation && m_stackToolbarHidden)
        navigation->setToolbarHidden(*m_stackToolbarHidden);
    // Forgetting the state lets the next appearance record it afresh.
    m_stackToolbarHidden.reset();
}

void KPShortcutViewController::layoutScreen()
{
    Rect area = view()->bounds();
    double width = area.size.width;
    // `top` moves down the screen as rows are placed. With a top inset of 20 the name field starts
    // at 28 and the first row at 72; four rows of 44 end at 248, the arguments heading starts at
    // 256 and the table at 300.
    double top = view()->safeAreaInsets().top + 8;
    m_nameField->setFrame({ { 16, top }, { width - 32, 36 } });
    top += 44;
    auto row = [&](Label& label, Switch& toggle, bool shown) {
        label.setHidden(!shown);
        toggle.setHidden(!shown);
        // A hidden row returns before `top` moves, so the rows below close the gap: without the
        // voice row the table starts 44 higher.
        if (!shown)
            return;
        label.setFrame({ { 16, top }, { width - 100, shortcutRowHeight } });
        Size size = toggle.sizeThatFits({});
        // Right-aligned with a margin of 16 and centred in the row: a switch 30 high starts 7
        // below the row's top.
        toggle.setFrame({ { width - 16 - size.width, top + (shortcutRowHeight - size.height) / 2 }, size });
        top += shortcutRowHeight;
    };
    // Without type changes the voice-shortcut row is left out.
    row(*m_siriLabel, *m_siriSwitch, m_allowShortcutTypeChange);
    row(*m_backgroundLabel, *m_backgroundSwitch, true);
    row(*m_promptLabel, *m_promptSwitch, true);
    row(*m_xCallbackLabel, *m_xCallbackSwitch, true);
    top += 8;
    m_argumentsLabel->setFrame({ { 16, top }, { width - 80, shortcutRowHeight } });
    m_addArgumentButton->setFrame({ { width - 52, top + 6 }, { 32, 32 } });
    top += shortcutRowHeight;
    double bottom = area.size.height - view()->safeAreaInsets().bottom;
    // The height stops at 0 when the screen is too short for the rows above, where the plain
    // difference would be negative.
    m_argumentsTable->setFrame({ { 0, top }, { width, std::max(0.0, bottom - top) } });
}

void KPShortcutViewController::toForm()
{
    RefPtr<KPShortcut> edited = shortcut();
    String name = edited->name();
    // An unnamed shortcut is offered the action's name with its macros expanded. This is only a
    // proposal in the field; the shortcut gets it when `fromForm` runs.
    if (name.isEmpty() && m_action)
        name = KPRuntimeActionContext::initWithAction(m_action)->expandMacro(m_action->name());
    nameField().setText(name);
    setTitle(m_isNew ? "New Shortcut" : "Shortcut");
    if (RefPtr<NavigationController> navigation = navigationController())
        navigation->setTitle(title());
    m_siriSwitch->setOn(edited->siriShortcut());
    m_backgroundSwitch->setOn(edited->launchInBackground());
    m_promptSwitch->setOn(edited->promptToLaunch());
    m_xCallbackSwitch->setOn(edited->xCallbackURL());
    m_arguments = NSArrayExtended::deepClone(*edited->arguments());
    // Arguments the action declares and the shortcut lacks are added behind the shortcut's own.
    // With a and b declared and only b stored, the rows are b, a, and b keeps its stored value.
    if (m_action && m_action->inputArgumentList())
        appendMissingArguments(m_action->inputArgumentList().get());
    m_argumentsTable->reloadData();
    // Has to follow the switch values set above, since it works from them. A stored combination
    // the rules exclude is corrected in the form at this point.
    updateCheckboxes();
}

void KPShortcutViewController::appendMissingArguments(const Array* declared)
{
    if (!declared)
        return;
    for (const Value& element : *declared) {
        auto* argument = element.as<KPNamedValue>();
        // The growing list is searched for each element, so a name declared twice is added once.
        // Callers reload the table themselves.
        if (!argument || listHoldsName(*m_arguments, argument->name()))
            continue;
        // A clone goes in, so that editing a row does not change the action's own declaration.
        m_arguments->append(Value(argument->clone()));
    }
}

void KPShortcutViewController::fromForm()
{
    RefPtr<KPShortcut> edited = shortcut();
    edited->setName(nameField().text());
    // Cloned once more, so the shortcut and the still open screen do not share argument objects.
    edited->setArguments(NSArrayExtended::deepClone(*m_arguments));
    edited->setSiriShortcut(m_siriSwitch->isOn());
    edited->setLaunchInBackground(m_backgroundSwitch->isOn());
    edited->setPromptToLaunch(m_promptSwitch->isOn());
    edited->setXCallbackURL(m_xCallbackSwitch->isOn());
}

// Values are settled first, then the enabled states derived from them. With all four switches on,
// prompt and x-callback go off and are disabled, while background stays available. Turning voice
// off next clears and disables background and enables the other two, which stay off until the user
// sets them.
void KPShortcutViewController::updateCheckboxes()
{
    view();
    if (m_siriSwitch->isOn() && m_backgroundSwitch->isOn())
        m_promptSwitch->setOn(false);
    if (!m_siriSwitch->isOn())
        m_backgroundSwitch->setOn(false);
    if (m_siriSwitch->isOn())
        m_xCallbackSwitch->setOn(false);
    m_siriSwitch->setEnabled(m_allowShortcutTypeChange);
    m_backgroundSwitch->setEnabled(m_siriSwitch->isOn());
    m_promptSwitch->setEnabled(!m_backgroundSwitch->isOn());
    m_xCallbackSwitch->setEnabled(!m_siriSwitch->isOn());
    // The voice row needs no dimming: its switch is disabled only when type changes are not
    // allowed, and then `layoutScreen` hides the row.
    for (auto [label, toggle] : { std::pair { m_backgroundLabel, m_backgroundSwitch },
             std::pair { m_promptLabel, m_promptSwitch }, std::pair { m_xCallbackLabel, m_xCallbackSwitch } })
        label->setAlpha(toggle->isEnabled() ? 1 : 0.4);
}

void KPShortcutViewController::siriShortcutChanged()
{
    updateCheckboxes();
    setDirty(true);
}

void KPShortcutViewController::launchInBackgroundChanged()
{
    // Runs before the test below, because it turns background off again when voice is off.
    updateCheckboxes();
    if (m_backgroundSwitch->isOn() && m_action) {
        // The first type is preferred and the second is tried only when it gives no workflow, so
        // the arguments of one workflow at most are added. Turning the switch off later leaves
        // them in the list.
        RefPtr<KPTasks> workflow = m_action->workflow(siriWorkflowType);
        if (!workflow)
            workflow = m_action->workflow(backgroundWorkflowType);
        if (workflow)
            appendMissingArguments(workflow->arguments().get());
        m_argumentsTable->reloadData();
    }
    setDirty(true);
}

// No other switch depends on this one or on the x-callback switch, so their handlers do not need
// `updateCheckboxes`.
void KPShortcutViewController::promptToLaunchChanged()
{
    setDirty(true);
}

void KPShortcutViewController::xCallbackChanged()
{
    setDirty(true);
}

void KPShortcutViewController::alert(const String& message, std::function<void()> closed)
{
    auto shown = AlertController::create(title(), message);
    // `closed` moves into the action, so it lasts until OK is pressed, long after this method has
    // returned. It may be empty when nothing has to follow.
    shown->addAction(AlertAction::create("OK", AlertAction::Style::Cancel, [closed = std::move(closed)](AlertAction&) {
        if (closed)
            closed();
    }));
    presentViewController(shown, true);
}

// Shows the reason itself and returns false at once, without waiting for the alert to be answered;
// the caller just stops. The name is checked first, so one alert appears even when both checks
// would fail.
bool KPShortcutViewController::canClose()
{
    if (nameField().text().isEmpty()) {
        // Held weakly, because the screen may be gone by the time OK is pressed.
        WeakPtr<KPShortcutViewController> weakSelf(RefPtr<KPShortcutViewController>(this));
        alert("Name should be specified", [weakSelf] {
            if (RefPtr<KPShortcutViewController> screen = weakSelf.strongRef())
                screen->m_nameField->becomeFirstResponder();
        });
        return false;
    }
    // Either kind of workflow is enough for a background run. Without an action there is nothing
    // to compare with, and the check passes.
    if (m_backgroundSwitch->isOn() && m_action && !m_action->backgroundWorkflow() && !m_action->siriWorkflow()) {
        alert("Shortcut for launching Action in background can not be created: Action does not offer Background or "
              "Siri Workflows");
        return false;
    }
    return true;
}

void KPShortcutViewController::doDone()
{
    m_nameField->resignFirstResponder();
    if (!canClose())
        return;
    // The form is written back before closing, because `closeImpl` hands the delegate the shortcut
    // object itself.
    fromForm();
    closeImpl(true);
}

void KPShortcutViewController::goBack()
{
    m_nameField->resignFirstResponder();
    // No `canClose` here: the form is stored as it stands, even with an empty name.
    fromForm();
    closeImpl(true);
}

void KPShortcutViewController::doCancel()
{
    closeImpl(false);
}

void KPShortcutViewController::closeImpl(bool finished)
{
    // A second press while the closing animation runs ends here; otherwise the stack could be
    // popped twice and the delegate told twice.
    if (m_closed)
        return;
    m_closed = true;
    // Dismissing or popping can release the last other reference to the screen. The one captured
    // in `tell` keeps it alive until the delegate has been told.
    RefPtr<KPShortcutViewController> protect(this);
    auto tell = [protect, finished] {
        // The delegate receives the shortcut after Done or Back, and null after Cancel.
        if (protect->m_delegate)
            protect->m_delegate->shortcutViewControllerFinished(
                *protect, finished ? protect->shortcut().get() : nullptr);
    };
    RefPtr<NavigationController> navigation = navigationController();
    if (isFirstOfStack()) {
        if (navigation)
            navigation->dismissViewController(true, tell);
        else
            dismissViewController(true, tell);
        return;
    }
    navigation->popViewController(true);
    // The pop's animation takes half a second; the delegate hears once it is over.
    RunLoop::main().postAfter(std::chrono::milliseconds(500), tell);
}

void KPShortcutViewController::showHelp()
{
    KPWebViewController::showWithLocalFile(
        "introduction", "siri-shortcuts", RefPtr<ViewController>(this), false, nullptr);
}

void KPShortcutViewController::addArgument()
{
    auto prompt = AlertController::create("Argument", {});
    prompt->addTextFieldWithConfigurationHandler([](TextField& field) { field.setPlaceholder("Name"); });
    prompt->addTextFieldWithConfigurationHandler([](TextField& field) {
        field.setPlaceholder("Value");
        // Numbers and punctuation.
        field.setKeyboardType(2);
    });
    WeakPtr<KPShortcutViewController> weakSelf(RefPtr<KPShortcutViewController>(this));
    // The prompt owns its actions, so a strong reference to it inside one of them would form a
    // cycle and neither would be released.
    WeakPtr<AlertController> weakPrompt(prompt);
    prompt->addAction(AlertAction::create("OK", AlertAction::Style::Default, [weakSelf, weakPrompt](AlertAction&) {
        RefPtr<KPShortcutViewController> screen = weakSelf.strongRef();
        RefPtr<AlertController> answered = weakPrompt.strongRef();
        if (!screen || !answered)
            return;
        // The positions follow the order in which the fields were added above: 0 is the name, 1
        // the value.
        String name = answered->textFields()[0]->text();
        String value = answered->textFields()[1]->text();
        if (name.isEmpty() || value.isEmpty()) {
            screen->alert(name.isEmpty() ? "Name should be specified" : "Value should be specified");
            return;
        }
        // A name already in the list is not refused. With two rows named a, holding 1 and 2,
        // `shortcutURLForAction` puts the later value, 2, into the link.
        screen->m_arguments->append(Value(KPNamedValue::valueWithName(name, value)));
        screen->m_argumentsTable->reloadData();
        screen->setDirty(true);
    }));
    prompt->addAction(AlertAction::create("Cancel", AlertAction::Style::Cancel));
    presentViewController(prompt, true);
}

size_t KPShortcutViewController::numberOfRowsInSection(TableView&, size_t)
{
    // The rows are `m_arguments` itself, so whoever changes the list has to reload the table
    // afterwards. A stale row count could make `cellForRowAtIndexPath` ask for an element that is
    // not there.
    return m_arguments->count();
}

RefPtr<TableViewCell> KPShortcutViewController::cellForRowAtIndexPath(TableView& table, IndexPath path)
{
    RefPtr<TableViewCell> cell = table.dequeueReusableCellWithIdentifier(shortcutArgumentCell);
    auto* argument = m_arguments->at(path.row).as<KPNamedValue>();
    // A reused cell may still show another row's texts, so both labels are set even when the
    // element is no named value.
    cell->textLabel().setText(argument ? argument->name() : String());
    cell->detailTextLabel().setText(argument ? argument->value() : String());
    return cell;
}
