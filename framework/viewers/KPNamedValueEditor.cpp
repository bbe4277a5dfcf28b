/*
 * Runs a two-row form for one named value, from filling the fields to telling the owner how the
 * edit ended. The controls are made in the constructor, so titles and prompts can be set before
 * the view loads; viewWillAppear builds the bar buttons and fills the fields once. Add goes
 * through canClose, fromForm and popThen, Cancel through popThen, while leaving by the back button
 * is settled in viewDidDisappear. These paths meet in finish, which reports to the delegate. A
 * missing delegate means no checks and no help.
 */
#include "viewers/KPNamedValueEditor.h"

#include "viewers/KPEditorRow.h"
#include "viewers/KPViewerScreens.h"
#include "engine/KPUtilityStoryboard.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Format.h"
#include "services/KPBundleImage.h"
#include "services/KPScreenCalls.h"
#include "ui/AlertController.h"
#include "ui/Appearance.h"
#include "ui/BarButtonItem.h"
#include "ui/Label.h"
#include "ui/NavigationItem.h"
#include "ui/SystemColors.h"
#include "ui/TableView.h"
#include "ui/TextField.h"
#include "ui/TextView.h"
#include "utilities/KPNamedValue.h"
#include "utilities/UIAlertControllerExtended.h"
#include "utilities/UIBarButtonItemExtended.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPNamedValueEditor)

namespace {

// Left and right curly double quotation marks become straight ones.
String straightenQuotes(const String& text)
{
    // From C++20 a u8 literal is made of char8_t, so the cast is needed to hand its UTF-8 bytes to
    // String.
    return text.replaceAll(String(reinterpret_cast<const char*>(u8"\u201C")), "\"").replaceAll(String(reinterpret_cast<const char*>(u8"\u201D")), "\"");
}

} // namespace

RefPtr<KPNamedValueEditor> KPNamedValueEditor::newInstance()
{
    return KPUtilityStoryboard::instantiate<KPNamedValueEditor>();
}

KPNamedValueEditor::KPNamedValueEditor()
    : m_nameTitle("Name")
    , m_valueTitle("Value")
{
    makeControls();
}

KPNamedValueEditor::~KPNamedValueEditor() = default;

void KPNamedValueEditor::makeControls()
{
    m_nameLabel = make<Label>();
    m_nameLabel->setAccessibilityIdentifier("lblName");
    m_valueLabel = make<Label>();
    m_valueLabel->setAccessibilityIdentifier("lblValue");
    m_nameField = make<TextField>();
    m_nameField->setAccessibilityIdentifier("edtName");
    m_nameField->setTag(nameTag);
    m_valueView = make<TextView>();
    m_valueView->setAccessibilityIdentifier("edtValue");
    m_valueView->setTag(valueTag);
    // Smart quotes stay off: the toolkit's fields type what is typed.
}

TextField& KPNamedValueEditor::edtName()
{
    return *m_nameField;
}

TextView& KPNamedValueEditor::edtValue()
{
    return *m_valueView;
}

Label& KPNamedValueEditor::lblName()
{
    return *m_nameLabel;
}

Label& KPNamedValueEditor::lblValue()
{
    return *m_valueLabel;
}

// An empty title is stored but leaves the label's text as it was; viewWillAppear skips it in the
// same way. The stored title also goes into the error text of checkFields.
void KPNamedValueEditor::setNameTitle(const String& title)
{
    m_nameTitle = title;
    if (!title.isEmpty())
        m_nameLabel->setText(title);
}

void KPNamedValueEditor::setValueTitle(const String& title)
{
    m_valueTitle = title;
    if (!title.isEmpty())
        m_valueLabel->setText(title);
}

String KPNamedValueEditor::namePrompt()
{
    return m_nameField->placeholder();
}

void KPNamedValueEditor::setNamePrompt(const String& prompt)
{
    m_nameField->setPlaceholder(prompt);
}

String KPNamedValueEditor::valuePrompt()
{
    return m_valueView->placeholder();
}

void KPNamedValueEditor::setValuePrompt(const String& prompt)
{
    m_valueView->setPlaceholder(prompt);
}

bool KPNamedValueEditor::valueEditable()
{
    return m_valueView->isEditable();
}

void KPNamedValueEditor::setValueEditable(bool editable)
{
    m_valueLabel->setAlpha(editable ? 1 : 0.4);
    m_valueView->setEditable(editable);
}

// Brings up to date what depended on the former delegate's answers: the help button, if an
// appearance has already made it, and the keyboard bars of a loaded view.
void KPNamedValueEditor::setDelegate(KPNamedValueEditorDelegate* delegate)
{
    m_delegate.set(delegate);
    if (m_helpButton)
        UIBarButtonItemExtended::setAltHidden(*m_helpButton, !canShowHelp());
    if (isViewLoaded()) {
        for (auto [tag, type] : prepareTextComponentKeyboardTypes())
            setKeyboardTypeForTag(tag, type);
    }
}

bool KPNamedValueEditor::canShowHelp()
{
    return m_delegate && m_delegate->namedValueEditorCanShowHelp(*this);
}

void KPNamedValueEditor::showHelp()
{
    if (canShowHelp())
        m_delegate->namedValueEditorShowHelp(*this);
}

KPTableViewEditor::KeyboardTypes KPNamedValueEditor::prepareTextComponentKeyboardTypes()
{
    // Without a delegate, or without an answer from it, a field gets 0. With
    // KPNamedValueEditorRelay as delegate the result is { 1, 1 }, { 2, 2 }: the tag first, then
    // the type.
    std::optional<int64_t> name = m_delegate ? m_delegate->namedValueEditorKeyboardTypeForName(*this) : std::nullopt;
    std::optional<int64_t> value = m_delegate ? m_delegate->namedValueEditorKeyboardTypeForValue(*this) : std::nullopt;
    return { { nameTag, name.value_or(0) }, { valueTag, value.value_or(0) } };
}

// The name field's bar is fixed: the owner is asked about the value view alone.
bool KPNamedValueEditor::allowSwitchKeyboardType(View& component)
{
    return &component == m_valueView.get() && m_delegate && m_delegate->namedValueEditorAllowSwitchKeyboardTypeForValue(*this);
}

std::vector<String> KPNamedValueEditor::listVariables(View& component)
{
    return m_delegate ? m_delegate->namedValueEditorListVariables(*this, component) : std::vector<String> {};
}

std::vector<String> KPNamedValueEditor::variableProperties(const String& expression, String*, RefPtr<KPVariableClass>* returnVariableType)
{
    return m_delegate ? m_delegate->namedValueEditorVariableProperties(*this, expression, returnVariableType) : std::vector<String> {};
}

void KPNamedValueEditor::viewDidLoad()
{
    KPTableViewEditor::viewDidLoad();
    m_nameField->setDelegate(this);
    m_valueView->setDelegate(this);
    tableView().setDataSource(this);
    tableView().setDelegate(this);
}

void KPNamedValueEditor::viewWillAppear(bool animated)
{
    // The view (and what viewDidLoad sets up) before anything below changes it.
    view();
    KPTableViewEditor::viewWillAppear(animated);
    // Reset at each appearance, also when a covering screen goes away, before a close of this
    // showing can be reported.
    m_closeReport.reset();
    if (!m_nameTitle.isEmpty())
        m_nameLabel->setText(m_nameTitle);
    if (!m_valueTitle.isEmpty())
        m_valueLabel->setText(m_valueTitle);
    m_helpButton = BarButtonItem::withImage(KPBundleImage::named("help"), BarButtonItem::Style::Plain, KPScreenCalls::senderAction(*this, &KPNamedValueEditor::showHelp));
    m_helpButton->setAccessibilityIdentifier("help");
    UIBarButtonItemExtended::setAltHidden(*m_helpButton, !canShowHelp());
    if (m_isNew) {
        auto cancel = BarButtonItem::withSystemItem(BarButtonItem::SystemItem::Cancel, KPScreenCalls::senderAction(*this, &KPNamedValueEditor::doCancel));
        cancel->setAccessibilityIdentifier("cancel");
        navigationItem().setLeftBarButtonItem(cancel);
        auto add = BarButtonItem::withTitle("Add", BarButtonItem::Style::Done, KPScreenCalls::senderAction(*this, &KPNamedValueEditor::doSave));
        add->setAccessibilityIdentifier("add");
        navigationItem().setRightBarButtonItems({ add, m_helpButton });
    } else {
        // No Cancel is set here: an existing pair is left by going back, which viewDidDisappear
        // treats as saving.
        navigationItem().setRightBarButtonItems({ m_helpButton });
    }
    toForm();
}

void KPNamedValueEditor::viewDidAppear(bool animated)
{
    KPTableViewEditor::viewDidAppear(animated);
    m_nameField->becomeFirstResponder();
}

// Called at every appearance but fills the fields once: a second fill after a covering screen
// closes would replace typed text with the stored pair. A null pair gives empty fields.
void KPNamedValueEditor::toForm()
{
    if (m_filled)
        return;
    m_filled = true;
    m_nameField->setText(m_namedValue ? m_namedValue->name() : String());
    m_valueView->setText(m_namedValue ? m_namedValue->value() : String());
    // Cleared after the texts are set, so that filling the form doesn't count as an edit.
    setDirty(false);
}

void KPNamedValueEditor::fromForm()
{
    // An edited pair's value has its curly double quotes straightened; a new pair keeps what was typed.
    if (m_namedValue) {
        // The pair is changed in place, so whoever else holds it sees the new name and value at
        // once.
        m_namedValue->setName(m_nameField->text());
        m_namedValue->setValue(straightenQuotes(m_valueView->text()));
    } else {
        m_namedValue = KPNamedValue::valueWithName(m_nameField->text(), m_valueView->text());
    }
}

// Asks about the name first and about the value only if the name passes, so one error is shown at
// a time. A null text means accepted; an empty but non-null text is still a refusal. Going back
// passes false for `alert`, since the screen is already gone by then.
bool KPNamedValueEditor::checkFields(bool alert)
{
    if (!m_delegate)
        return true;
    String nameError = m_delegate->namedValueEditorCheckName(*this, m_nameField->text());
    String valueError = nameError.isNull() ? m_delegate->namedValueEditorCheckValue(*this, m_valueView->text()) : String();
    if (nameError.isNull() && valueError.isNull())
        return true;
    if (!alert)
        return false;
    bool nameFailed = !nameError.isNull();
    // The title is put into the error text: with the default titles a refused name is reported
    // with "Name", a refused value with "Value".
    String message = nameFailed ? format(nameError, { m_nameTitle }) : format(valueError, { m_valueTitle });
    RefPtr<KPNamedValueEditor> self(this);
    auto refusal = UIAlertControllerExtended::alertWithTitle("Error", message, [self, nameFailed](AlertController&, int32_t) {
        if (nameFailed)
            self->m_nameField->becomeFirstResponder();
        else
            self->m_valueView->becomeFirstResponder();
    });
    presentViewController(refusal, true);
    return false;
}

bool KPNamedValueEditor::canClose()
{
    return checkFields(true);
}

void KPNamedValueEditor::finish(bool saved)
{
    m_closeReport.report([&] {
        if (m_delegate)
            m_delegate->namedValueEditorFinished(*this, saved);
    });
}

void KPNamedValueEditor::popThen(bool saved)
{
    m_closeReport.closeThen(*this, [this, saved] { finish(saved); });
}

// A refusal leaves the editor open and the pair unchanged. fromForm must run before popThen, so
// that the owner finds the finished pair in namedValue() when it hears the report.
void KPNamedValueEditor::doSave()
{
    if (!canClose())
        return;
    fromForm();
    popThen(true);
}

void KPNamedValueEditor::cancel()
{
    popThen(false);
}

// Ends typing first, then closes at once if nothing changed. Otherwise the user chooses: saving
// goes through doSave and may still be refused by the owner's checks, while the other answer drops
// the edit.
void KPNamedValueEditor::doCancel()
{
    if (RefPtr<View> bound = boundTextComponent())
        bound->resignFirstResponder();
    if (!dirty()) {
        cancel();
        return;
    }
    RefPtr<KPNamedValueEditor> self(this);
    KPViewerScreens::askToSaveChanges(*this, "Would you like to save changes?", [self] { self->doSave(); }, [self] { self->cancel(); });
}

void KPNamedValueEditor::viewDidDisappear(bool animated)
{
    KPTableViewEditor::viewDidDisappear(animated);
    // Covered by another screen (the variables popup, an alert): the edit goes on.
    if (!m_closeReport.leftByBack(*this))
        return;
    // Back: an existing pair is saved when it changed and passes the owner's checks.
    if (!m_isNew && dirty() && checkFields(false)) {
        fromForm();
        finish(true);
        return;
    }
    // A new pair left by going back, an unchanged pair and one that fails the checks end as not
    // saved; refused texts are dropped without an alert.
    finish(false);
}

RefPtr<TableViewCell> KPNamedValueEditor::cellForRowAtIndexPath(TableView&, IndexPath path)
{
    // Colours are set at each request, not when a cell is made: the cells are kept, and would
    // otherwise stay in the colours of an earlier interface style.
    RefPtr<Color> textColor = SystemColors::label(Appearance::currentInterfaceStyle());
    m_nameLabel->setTextColor(textColor);
    m_valueLabel->setTextColor(textColor);
    m_valueView->setTextColor(textColor);
    if (path.row == 0) {
        if (!m_nameCell) {
            m_nameCell = KPEditorRow::make("nameCell", { m_nameLabel, m_nameField }, [](Size size) {
                // On a row 320 wide the field runs from 110 to 304, which leaves 16 at the right.
                return std::vector<Rect> { { { 16, 0 }, { 90, 44 } }, { { 110, 7 }, { size.width - 126, 30 } } };
            });
        }
        return m_nameCell;
    }
    if (!m_valueCell) {
        m_valueCell = KPEditorRow::make("valueCell", { m_valueLabel, m_valueView }, [](Size size) {
            return std::vector<Rect> { { { 16, 0 }, { 90, 44 } }, { { 110, 6 }, { size.width - 126, size.height - 12 } } };
        });
    }
    return m_valueCell;
}

std::optional<double> KPNamedValueEditor::heightForRowAtIndexPath(TableView&, IndexPath path)
{
    return path.row == 0 ? 44 : 120;
}
