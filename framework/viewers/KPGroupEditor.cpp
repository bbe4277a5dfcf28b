/*
 * Edits a group's name and its list of recipients, shown as tokens in a two-section table. The
 * group is copied into the controls once, and fromForm writes them back. Recipients come from
 * typed text or from the contacts chooser, and both ways skip duplicates. A new group is left
 * through Cancel or Save, while a changed existing group is saved on going back. The close report
 * is shared by these exits, and the dirty flag decides whether there is anything to save or ask
 * about.
 */
#include "viewers/KPGroupEditor.h"

#include "viewers/KPChooserView.h"
#include "viewers/KPEditorRow.h"
#include "viewers/KPViewerScreens.h"
#include "contacts/Contact.h"
#include "contacts/ContactStore.h"
#include "engine/KPUtilityStoryboard.h"
#include "runtime/Array.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Format.h"
#include "services/KPContactsSupport.h"
#include "services/KPScreenCalls.h"
#include "tasks/textweb/KPTask_Messaging.h"
#include "ui/AlertController.h"
#include "ui/Appearance.h"
#include "ui/BarButtonItem.h"
#include "ui/Button.h"
#include "ui/NavigationController.h"
#include "ui/NavigationItem.h"
#include "ui/SystemColors.h"
#include "ui/TableView.h"
#include "ui/TextField.h"
#include "ui/TokenField.h"
#include "utilities/KPGroup.h"
#include "utilities/UIAlertControllerExtended.h"
#include <algorithm>

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPGroupEditor)

RefPtr<KPGroupEditor> KPGroupEditor::newInstance()
{
    return KPUtilityStoryboard::instantiate<KPGroupEditor>();
}

// Builds "name<address>". Angle brackets would confuse the address part and a semicolon would
// split the item in addNewTokens, so the name loses them: "Ann; <Lee>" with "555" gives "Ann
// Lee<555>".
String KPGroupEditor::recipientItem(const String& name, const String& address)
{
    String clean = name.replaceAll("<", "").replaceAll(">", "").replaceAll(";", "").trimmed();
    return format("%@<%@>", { clean, address });
}

// The controls are created here and not on view load, so the accessors can return references at
// any time.
KPGroupEditor::KPGroupEditor()
{
    m_nameField = make<TextField>();
    m_nameField->setAccessibilityIdentifier("edtName");
    m_nameField->setTag(nameTag);
    m_nameField->setPlaceholder("Name");
    m_itemsField = make<TokenField>();
    m_itemsField->setAccessibilityIdentifier("edtItems");
    m_addButton = make<Button>();
    m_addButton->setAccessibilityIdentifier("btnAdd");
    m_addButton->setTitle("+");
    m_addButton->addTarget(KPScreenCalls::controlAction(*this, &KPGroupEditor::doAdd), ControlEvent::TouchUpInside);
}

KPGroupEditor::~KPGroupEditor() = default;

TextField& KPGroupEditor::edtName()
{
    return *m_nameField;
}

TokenField& KPGroupEditor::edtItems()
{
    return *m_itemsField;
}

Button& KPGroupEditor::btnAdd()
{
    return *m_addButton;
}

void KPGroupEditor::setGroup(RefPtr<KPGroup> group)
{
    m_group = std::move(group);
    // An empty uid marks a group not yet stored, and it is titled as new even when read-only.
    if (!m_group || m_group->uid().isEmpty())
        setTitle("New Group");
    else
        setTitle(m_readOnly ? "View Group" : "Edit Group");
}

void KPGroupEditor::viewDidLoad()
{
    KPTableViewEditor::viewDidLoad();
    m_itemsField->textField().setPlaceholder("+");
    m_itemsField->textField().setTag(itemsTag);
    // The token field and its inner text field each report here: the first about tokens, the
    // second about Return and the end of editing.
    m_itemsField->setDelegate(this);
    m_itemsField->textField().setDelegate(this);
    m_nameField->setDelegate(this);
    tableView().setDataSource(this);
    tableView().setDelegate(this);
}

void KPGroupEditor::viewWillAppear(bool animated)
{
    // The view (and what viewDidLoad sets up) before anything below changes it.
    view();
    KPTableViewEditor::viewWillAppear(animated);
    // Runs on each appearance, including a return from the contacts chooser, so closing starts
    // from a fresh state.
    m_closeReport.reset();
    if (auto navigation = navigationController())
        navigation->setToolbarHidden(true, animated);
    // An existing group gets no Save button: viewDidDisappear stores its changes when the user
    // goes back.
    if (m_group && !m_group->uid().isEmpty()) {
        navigationItem().setRightBarButtonItems({});
    } else {
        auto cancel = BarButtonItem::withSystemItem(BarButtonItem::SystemItem::Cancel, KPScreenCalls::senderAction(*this, &KPGroupEditor::doCancel));
        cancel->setAccessibilityIdentifier("cancel");
        navigationItem().setLeftBarButtonItem(cancel);
        auto save = BarButtonItem::withSystemItem(BarButtonItem::SystemItem::Save, KPScreenCalls::senderAction(*this, &KPGroupEditor::doSave));
        save->setAccessibilityIdentifier("save");
        navigationItem().setRightBarButtonItem(save);
    }
    // Filling again on a return from the chooser would overwrite unsaved edits with the group's
    // stored values.
    if (!m_formFilled)
        toForm();
}

std::vector<String> KPGroupEditor::items() const
{
    return m_itemsField->representedObjects();
}

void KPGroupEditor::toForm()
{
    m_formFilled = true;
    view();
    m_nameField->setEnabled(!m_readOnly);
    m_nameField->setText(m_group ? m_group->name() : String());
    int64_t type = m_group ? m_group->type() : 0;
    // Only types 4 (phone numbers) and 5 (email addresses) can be filled from contacts.
    m_addButton->setEnabled(!m_readOnly && (type == 4 || type == 5));
    m_itemsField->setEnabled(!m_readOnly);
    // Muted because tokensChanged would otherwise treat the filling as the user's own edit,
    // reloading the table and marking the form dirty.
    m_ignoreTokenEvents = true;
    m_itemsField->setTokens({});
    if (RefPtr<Array> list = m_group ? m_group->items() : nullptr) {
        for (const Value& item : list->items())
            m_itemsField->addToken(Token { KPTask_Messaging::extractRecipientName(item.description()), item.description() });
    }
    m_ignoreTokenEvents = false;
    // Zero means not measured; heightForRowAtIndexPath works it out again on the reload.
    m_itemsHeight = 0;
    tableView().reloadData();
    setDirty(false);
}

// Changes the group object itself, so whoever shares it sees the new name and items. The items are
// the full represented strings, not the shorter token titles.
void KPGroupEditor::fromForm()
{
    if (!m_group)
        return;
    m_group->setName(m_nameField->text());
    auto list = Array::create();
    for (const String& item : items())
        list->append(item);
    m_group->setItems(list);
}

// Refuses an empty name and shows an alert, whose handler puts the cursor back in the name field.
// The handler holds a strong reference so that the editor still exists when it runs.
bool KPGroupEditor::canClose()
{
    if (!m_nameField->text().isEmpty())
        return true;
    RefPtr<KPGroupEditor> self(this);
    presentViewController(UIAlertControllerExtended::alertWithTitle(title(), "Group name should be specified",
                              [self](AlertController&, int32_t) { self->m_nameField->becomeFirstResponder(); }),
        true);
    return false;
}

void KPGroupEditor::addToken(const String& item)
{
    String title = KPTask_Messaging::extractRecipientName(item);
    // A recipient without a name is titled by extractRecipient instead, so that the token is not
    // blank.
    if (title.trimmed().isEmpty())
        title = KPTask_Messaging::extractRecipient(item);
    m_itemsField->addToken(Token { title, item });
}

// Turns the typed text into tokens and returns true only if nothing was typed. With "b" already
// present, typing "a; b;a;" adds just "a": "b" and the second "a" are duplicates and the last part
// is empty.
bool KPGroupEditor::addNewTokens(bool reloadData)
{
    String typed = m_itemsField->typedText();
    if (typed.isEmpty())
        return true;
    // Muted so that several tokens cause one reload at most; the dirty flag is therefore set by
    // hand below.
    m_ignoreTokenEvents = true;
    bool wasFirstResponder = m_itemsField->textField().isFirstResponder();
    m_itemsField->textField().setText({});
    std::vector<String> present = items();
    std::vector<String> added;
    for (const String& part : typed.split(";")) {
        String item = part.trimmed();
        if (item.isEmpty() || std::find(present.begin(), present.end(), item) != present.end()
            || std::find(added.begin(), added.end(), item) != added.end())
            continue;
        added.push_back(item);
    }
    if (!added.empty()) {
        for (const String& item : added)
            addToken(item);
        if (reloadData) {
            m_itemsHeight = 0;
            tableView().reloadData();
            // The reload can take the focus away, so it is given back for typing the next
            // recipient.
            if (wasFirstResponder)
                m_itemsField->textField().becomeFirstResponder();
        }
        setDirty(true);
    }
    m_ignoreTokenEvents = false;
    return false;
}

bool KPGroupEditor::shouldReturn(TextField& field)
{
    if (&field == &m_itemsField->textField())
        return addNewTokens(true);
    return KPTableViewEditor::shouldReturn(field);
}

void KPGroupEditor::didEndEditing(TextField& field)
{
    KPTableViewEditor::didEndEditing(field);
    // Nothing is added here while the screen is closing; doSave and viewDidDisappear call
    // addNewTokens themselves.
    if (&field == &m_itemsField->textField() && !m_closeReport.closing())
        addNewTokens(true);
}

std::optional<Token> KPGroupEditor::tokenForText(TokenField&, const String& text)
{
    // The token shows the name but carries the whole text, which is what items() returns.
    return Token { KPTask_Messaging::extractRecipientName(text), text };
}

void KPGroupEditor::tokensChanged()
{
    if (m_ignoreTokenEvents)
        return;
    bool wasFirstResponder = m_itemsField->textField().isFirstResponder();
    // Added or removed tokens may change the number of lines, so the cached height is dropped
    // before the reload.
    m_itemsHeight = 0;
    tableView().reloadData();
    if (wasFirstResponder)
        m_itemsField->textField().becomeFirstResponder();
    setDirty(true);
}

void KPGroupEditor::didAddToken(TokenField&, const Token&)
{
    tokensChanged();
}

void KPGroupEditor::didRemoveToken(TokenField&, const Token&)
{
    tokensChanged();
}

void KPGroupEditor::doAdd()
{
    // Ending the edit first lets didEndEditing turn typed recipients into tokens before the
    // chooser opens.
    if (RefPtr<View> bound = boundTextComponent())
        bound->resignFirstResponder();
    RefPtr<KPGroupEditor> self(this);
    KPContactsSupport::accessContacts(this, [self] {
        int64_t type = self->m_group ? self->m_group->type() : 0;
        auto choices = Array::create();
        for (const RefPtr<Contact>& contact : ContactStore::shared()->contacts(ContactKeys::Full)) {
            String name = format("%@ %@", { contact->givenName(), contact->familyName() }).trimmed();
            // A contact without a personal name goes by its organization.
            if (name.isEmpty())
                name = contact->organizationName();
            // Each address is a choice of its own, so a contact with two phone numbers appears
            // twice. Any type but 5 uses phone numbers.
            const auto& entries = type == 5 ? contact->emailAddresses() : contact->phoneNumbers();
            for (const LabeledText& entry : entries)
                choices->append(recipientItem(name, entry.value));
        }
        auto chooser = KPChooserView::newInstance();
        chooser->setTitle("Contacts");
        chooser->setSingeSelection(true);
        chooser->setTag("contacts");
        chooser->setChooserViewDelegate(self.get());
        chooser->setItems(choices);
        if (auto navigation = self->navigationController())
            navigation->pushViewController(chooser, true);
    }, {});
}

String KPGroupEditor::itemName(const Value& item, KPChooserView&)
{
    return item.description();
}

void KPGroupEditor::itemSelected(const Value& item, KPChooserView&)
{
    contactPropertyChosen(item.description(), itemsTag);
}

void KPGroupEditor::contactPropertyChosen(const String& item, int64_t tag)
{
    if (tag != itemsTag)
        return;
    std::vector<String> present = items();
    // The comparison covers the whole string, so the same address under another name counts as a
    // different recipient.
    if (std::find(present.begin(), present.end(), item) != present.end())
        return;
    // Token events are not muted here, so didAddToken can reload the table and mark the form
    // dirty.
    addToken(item);
}

void KPGroupEditor::finish(bool saved)
{
    m_closeReport.report([&] {
        if (m_delegate)
            m_delegate->groupEditorFinished(*this, saved);
    });
}

void KPGroupEditor::popThen(bool saved)
{
    m_closeReport.closeThen(*this, [this, saved] {
        finish(saved);
        // Cleared only after the report, and only for a save; viewDidDisappear looks at this flag
        // before saving.
        if (saved)
            setDirty(false);
    });
}

void KPGroupEditor::doSave()
{
    // Text still in the recipient field has to become tokens before the save. No reload is needed
    // for a screen about to close.
    addNewTokens(false);
    save();
}

void KPGroupEditor::close()
{
    popThen(true);
}

void KPGroupEditor::cancel()
{
    popThen(false);
}

void KPGroupEditor::doCancel()
{
    // Must come before the dirty test: ending the edit may add typed recipients and so make the
    // form dirty.
    if (RefPtr<View> bound = boundTextComponent())
        bound->resignFirstResponder();
    if (!dirty()) {
        cancel();
        return;
    }
    RefPtr<KPGroupEditor> self(this);
    KPViewerScreens::askToSaveChanges(*this, "Group was changed. Would you like to save changes?", [self] { self->doSave(); },
        [self] { self->cancel(); });
}

void KPGroupEditor::viewDidDisappear(bool animated)
{
    KPTableViewEditor::viewDidDisappear(animated);
    // Covered by the contacts chooser or an alert: the edit goes on.
    if (!m_closeReport.leftByBack(*this))
        return;
    // Only a changed, already stored group is saved on the way back; a new one left like this is
    // not reported.
    if (dirty() && m_group && !m_group->uid().isEmpty()) {
        addNewTokens(false);
        fromForm();
        finish(true);
    }
}

String KPGroupEditor::titleForHeaderInSection(TableView&, size_t section)
{
    if (section != 1)
        return {};
    int64_t type = m_group ? m_group->type() : 0;
    return type == 5 ? String("Email Addresses") : type == 4 ? String("Phone Numbers") : String();
}

RefPtr<TableViewCell> KPGroupEditor::cellForRowAtIndexPath(TableView&, IndexPath path)
{
    RefPtr<Color> textColor = SystemColors::label(Appearance::currentInterfaceStyle());
    // Set on every call, so a reload picks up the current light or dark appearance.
    m_itemsField->setTextColor(textColor);
    if (path.section == 0) {
        // The cell is built once and kept, since the name field can sit in only one row.
        if (!m_nameCell) {
            m_nameCell = KPEditorRow::make("nameCell", { m_nameField }, [](Size size) {
                return std::vector<Rect> { { { 16, 7 }, { size.width - 32, 30 } } };
            });
        }
        return m_nameCell;
    }
    if (!m_itemsCell) {
        m_itemsCell = KPEditorRow::make("itemsCell", { m_itemsField, m_addButton }, [](Size size) {
            // At a width of 320 the token field spans 16 to 266 and the button 270 to 314, leaving
            // a gap of 4.
            return std::vector<Rect> { { { 16, 6 }, { size.width - 70, size.height - 12 } }, { { size.width - 50, 6 }, { 44, 32 } } };
        });
    }
    return m_itemsCell;
}

std::optional<double> KPGroupEditor::heightForRowAtIndexPath(TableView&, IndexPath path)
{
    if (path.section != 1 || !m_group)
        return 44;
    if (m_itemsHeight != 0)
        return m_itemsHeight;
    auto scratch = make<TokenField>();
    // Until the form is filled the token field is empty, so the group's own items are measured
    // instead.
    if (!m_formFilled) {
        if (RefPtr<Array> list = m_group->items()) {
            for (const Value& item : list->items())
                scratch->addToken(Token { KPTask_Messaging::extractRecipientName(item.description()), item.description() });
        }
    } else {
        scratch->setTokens(m_itemsField->tokens());
    }
    // The 70 matches the width taken off the token field in its cell. The 12 is its margin of 6
    // above and below: a fitted height of 40 gives 52, while 20 gives 32 and is raised to 44.
    double width = (isViewLoaded() ? view()->bounds().size.width : 320) - 70;
    Size fitted = scratch->sizeThatFits({ width, 1000 });
    m_itemsHeight = std::max(fitted.height + 12, 44.0);
    return m_itemsHeight;
}
