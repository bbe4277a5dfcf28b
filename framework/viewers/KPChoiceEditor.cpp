/*
 * Fills a two-section table form from a private clone of a choice and hands the edited clone back
 * through the delegate. setChoice stores the clone, toForm copies it into the controls when the
 * screen appears, and fromForm writes the fields back. Icon changes skip the form and go straight
 * into the clone. close and cancel both leave through popThen, which reports success or failure
 * once the screen has gone, while going back from an existing choice is caught in
 * viewDidDisappear. Save and Add reports directly and swaps in an empty choice without closing.
 */
#include "viewers/KPChoiceEditor.h"

#include "viewers/KPActionIconEditor.h"
#include "viewers/KPIconThumbnail.h"
#include "viewers/KPEditorRow.h"
#include "viewers/KPViewerScreens.h"
#include "engine/KPUtilityStoryboard.h"
#include "model/KPActionIcon.h"
#include "model/KPCustomActionIcon.h"
#include "runtime/ClassBuilder.h"
#include "services/KPOrvexSupport.h"
#include "services/KPScreenCalls.h"
#include "ui/AlertController.h"
#include "ui/Appearance.h"
#include "ui/BarButtonItem.h"
#include "ui/Button.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/NavigationController.h"
#include "ui/NavigationItem.h"
#include "ui/Switch.h"
#include "ui/SystemColors.h"
#include "ui/TableView.h"
#include "ui/TextField.h"
#include "ui/ViewAnimation.h"
#include "utilities/KPChoice.h"
#include "utilities/UIAlertControllerExtended.h"
#include "utilities/UIColorExtended.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPChoiceEditor)

namespace {

// The scene's rows: name, value, default and icon; then save-and-add, the icon button and a row that is
// never shown.
constexpr size_t choiceSectionRows = 4;
constexpr size_t choiceActionRows = 3;
// The icon row is the last of its section, so leaving it out does not shift the rows before it.
constexpr size_t iconRow = 3;

} // namespace

RefPtr<KPChoiceEditor> KPChoiceEditor::newInstance()
{
    return KPUtilityStoryboard::instantiate<KPChoiceEditor>();
}

// The form is not filled here: setChoice only marks it due, and viewWillAppear does the filling. A
// host inside a navigation controller gets a push; any other host gets the editor presented in a
// navigation controller of its own. With no host at all the editor is returned without being
// shown.
RefPtr<KPChoiceEditor> KPChoiceEditor::editChoice(RefPtr<KPChoice> choice, KPChoiceEditorDelegate* delegate, ViewController* parent,
    int32_t choiceIndex)
{
    auto editor = newInstance();
    editor->view();
    editor->setDelegate(delegate);
    editor->setChoiceIndex(choiceIndex);
    editor->setChoice(choice);
    RefPtr<ViewController> host(parent);
    if (!host)
        host = KPOrvexSupport::orvexSupport()->rootViewController();
    if (RefPtr<NavigationController> navigation = host ? host->navigationController() : nullptr)
        navigation->pushViewController(editor, true);
    else if (host)
        host->presentViewController(NavigationController::create(editor), true);
    return editor;
}

// The controls are made here rather than in viewDidLoad, so the accessors below can hand out
// references before the view is loaded. The cells built later take in these same objects.
KPChoiceEditor::KPChoiceEditor()
{
    setTitle("Choice");
    m_nameField = make<TextField>();
    m_nameField->setAccessibilityIdentifier("edtName");
    m_nameField->setTag(nameTag);
    m_nameField->setPlaceholder("Name");
    m_valueField = make<TextField>();
    m_valueField->setAccessibilityIdentifier("edtValue");
    m_valueField->setTag(valueTag);
    m_valueField->setPlaceholder("Value");
    m_defaultSwitch = make<Switch>();
    m_defaultSwitch->setAccessibilityIdentifier("chkDefault");
    m_defaultSwitch->addTarget(KPScreenCalls::controlAction(*this, &KPChoiceEditor::defaultChanged), ControlEvent::ValueChanged);
    m_saveAndAddButton = make<Button>();
    m_saveAndAddButton->setAccessibilityIdentifier("btnSaveAndAdd");
    m_saveAndAddButton->setTitle("Save and Add");
    m_saveAndAddButton->addTarget(KPScreenCalls::controlAction(*this, &KPChoiceEditor::doSaveAndAdd), ControlEvent::TouchUpInside);
    m_iconButton = make<Button>();
    m_iconButton->setAccessibilityIdentifier("btnAddAndRemoveIcon");
    m_iconButton->addTarget(KPScreenCalls::controlAction(*this, &KPChoiceEditor::doAddAndRemoveIcon), ControlEvent::TouchUpInside);
    m_iconView = make<ImageView>();
    m_iconView->setAccessibilityIdentifier("iconView");
    m_iconView->setContentMode(ContentMode::ScaleAspectFit);
    m_iconLabel = make<Label>();
    m_iconLabel->setAccessibilityIdentifier("lblIcon");
}

KPChoiceEditor::~KPChoiceEditor() = default;

TextField& KPChoiceEditor::edtName()
{
    return *m_nameField;
}

TextField& KPChoiceEditor::edtValue()
{
    return *m_valueField;
}

Switch& KPChoiceEditor::chkDefault()
{
    return *m_defaultSwitch;
}

Button& KPChoiceEditor::btnSaveAndAdd()
{
    return *m_saveAndAddButton;
}

Button& KPChoiceEditor::btnAddAndRemoveIcon()
{
    return *m_iconButton;
}

ImageView& KPChoiceEditor::iconView()
{
    return *m_iconView;
}

Label& KPChoiceEditor::lblIcon()
{
    return *m_iconLabel;
}

// Edits go to the clone, so the caller's choice stays as it was until the delegate takes over the
// result. Null empties the editor, which is why the other methods test m_choice.
void KPChoiceEditor::setChoice(const RefPtr<KPChoice>& choice)
{
    m_choice = choice ? Value(choice->clone()).asRef<KPChoice>() : nullptr;
    m_formDue = true;
}

void KPChoiceEditor::viewDidLoad()
{
    KPTableViewEditor::viewDidLoad();
    m_nameField->setDelegate(this);
    m_valueField->setDelegate(this);
    tableView().setDataSource(this);
    tableView().setDelegate(this);
}

void KPChoiceEditor::viewWillAppear(bool animated)
{
    // The view (and what viewDidLoad sets up) before anything below changes it.
    view();
    KPTableViewEditor::viewWillAppear(animated);
    m_closeReport.reset();
    // Coming back from the icon editor also runs this method. The form is then no longer due, so
    // text already typed is not overwritten with the choice's old values.
    if (m_formDue)
        toForm();
    if (auto navigation = navigationController())
        navigation->setToolbarHidden(true, animated);
    if (m_choice && m_choice->isNew()) {
        auto cancel = BarButtonItem::withSystemItem(BarButtonItem::SystemItem::Cancel, KPScreenCalls::senderAction(*this, &KPChoiceEditor::doCancel));
        cancel->setAccessibilityIdentifier("cancel");
        navigationItem().setLeftBarButtonItem(cancel);
        auto save = BarButtonItem::withSystemItem(BarButtonItem::SystemItem::Save, KPScreenCalls::senderAction(*this, &KPChoiceEditor::doSave));
        save->setAccessibilityIdentifier("save");
        navigationItem().setRightBarButtonItem(save);
    } else {
        // An existing choice gets no Save button: viewDidDisappear stores its changes when the
        // person goes back.
        navigationItem().setRightBarButtonItems({});
    }
}

void KPChoiceEditor::viewDidAppear(bool animated)
{
    KPTableViewEditor::viewDidAppear(animated);
    m_nameField->becomeFirstResponder();
}

// Copies the choice into the controls; a null choice gives empty fields. A nil value is shown as
// empty text instead of its description. The table is reloaded last, because the number of rows
// depends on the icon.
void KPChoiceEditor::toForm()
{
    m_formDue = false;
    view();
    m_nameField->setText(m_choice ? m_choice->name() : String());
    m_valueField->setText(m_choice && !m_choice->value().isNil() ? m_choice->value().description() : String());
    bool isDefault = m_choice && m_choice->isDefault();
    // The task's default index can turn the switch on but not off: with index 2 and task default 2
    // it is on even if the choice's own flag is false. The test for >= 0 keeps a new item, index
    // -1, from matching a task default of -1.
    if (m_choiceIndex >= 0 && m_taskDefaultChoiceIndex && *m_taskDefaultChoiceIndex == m_choiceIndex)
        isDefault = true;
    m_defaultSwitch->setOn(isDefault);
    // Index -1 marks an item with no place in the list yet; only such an item can be followed by
    // another.
    m_saveAndAddButton->setEnabled(m_choiceIndex == -1);
    showIcon();
    tableView().reloadData();
}

// The value goes back as the field's text, whatever type it had when toForm described it. The icon
// is absent here because the icon actions have already written it to m_choice.
void KPChoiceEditor::fromForm()
{
    if (!m_choice)
        return;
    m_choice->setName(m_nameField->text());
    m_choice->setValue(m_valueField->text());
    m_choice->setIsDefault(m_defaultSwitch->isOn());
}

// One filled field is enough. The alert does not block: the method returns false at once, and the
// name field gets the focus when the alert is answered.
bool KPChoiceEditor::canClose()
{
    if (!m_nameField->text().isEmpty() || !m_valueField->text().isEmpty())
        return true;
    RefPtr<KPChoiceEditor> self(this);
    presentViewController(UIAlertControllerExtended::alertWithTitle("Error", "Name or value should be specified",
                              [self](AlertController&, int32_t) { self->m_nameField->becomeFirstResponder(); }),
        true);
    return false;
}

// Updates the icon's controls but not the table. Callers that add or remove an icon must also
// reload the table, since the icon row exists only with an icon.
void KPChoiceEditor::showIcon()
{
    RefPtr<KPActionIcon> icon = m_choice ? m_choice->actionIcon() : nullptr;
    RefPtr<Color> labelColor = SystemColors::label(Appearance::currentInterfaceStyle());
    m_iconLabel->setTextColor(labelColor);
    m_iconLabel->setText(icon ? icon->displayName() : String());
    m_iconView->setImage(icon ? KPIconThumbnail::render(*icon, { 36, 36 }, Appearance::currentInterfaceStyle(), labelColor.get()) : nullptr);
    m_iconButton->setTitle(icon ? "Remove Icon" : "Add Icon");
}

// The label colour and the thumbnail are drawn for one interface style, so both are made again
// when the style changes.
void KPChoiceEditor::traitCollectionDidChange(InterfaceStyle previous)
{
    KPTableViewEditor::traitCollectionDidChange(previous);
    showIcon();
    if (isViewLoaded())
        tableView().reloadData();
}

void KPChoiceEditor::defaultChanged()
{
    setDirty(true);
}

void KPChoiceEditor::doAddAndRemoveIcon()
{
    if (!m_choice)
        return;
    // The same button adds and removes. Removing takes effect on the clone at once, and the dirty
    // mark makes Cancel ask and going back save.
    if (m_choice->actionIcon()) {
        m_choice->setActionIcon(nullptr);
        showIcon();
        tableView().reloadData();
        setDirty(true);
        return;
    }
    openIconEditor();
}

// Needs a choice; both callers check for one.
void KPChoiceEditor::openIconEditor()
{
    // The icon editor works on the choice itself, so a choice without an icon is given a starting
    // one before the editor opens.
    if (!m_choice->actionIcon()) {
        m_choice->setActionIcon(KPCustomActionIcon::iconWithFileName("888-checkmark-selected.png",
            UIColorExtended::colorWithHexString("FFFFFF"), UIColorExtended::colorWithHexString("2B6CC4")));
    }
    auto editor = KPActionIconEditor::execute(this, m_choice.get(), this, true);
    if (editor)
        editor->setForceDirty(true);
}

// Nothing is copied from the icon editor: the form is redrawn from m_choice, which was handed to
// it in openIconEditor.
void KPChoiceEditor::actionIconEditorFinished(KPActionIconEditor&, bool saved)
{
    if (!saved)
        return;
    showIcon();
    tableView().reloadData();
    setDirty(true);
}

// Return in the value field, the second of the two tagged fields, also saves. The base class goes
// first, and its answer is the one returned.
bool KPChoiceEditor::shouldReturn(TextField& field)
{
    bool result = KPTableViewEditor::shouldReturn(field);
    if (&field == m_valueField.get())
        save();
    return result;
}

void KPChoiceEditor::finish(bool success)
{
    m_closeReport.report([&] {
        if (m_delegate)
            m_delegate->choiceEditorFinished(*this, success);
    });
}

// A screen that is not pushed is closed by m_closeReport. For a pushed one the closing mark is set
// before the pop, because viewDidDisappear asks the same object whether the person went back.
void KPChoiceEditor::popThen(double duration, bool success)
{
    RefPtr<NavigationController> navigation = navigationController();
    if (!navigation || !KPViewerScreens::isPushed(*this)) {
        m_closeReport.closeThen(*this, [this, success] { finish(success); });
        return;
    }
    // Save closes in 0.7 s, the others in the usual 0.5 s.
    m_closeReport.closing(true);
    // The strong reference keeps the editor alive until the completion has reported, even if the
    // navigation controller has already let go of it.
    RefPtr<KPChoiceEditor> self(this);
    ViewAnimation::animate(duration, [&] { navigation->popViewController(true); }, [self, success](bool) { self->finish(success); });
}

void KPChoiceEditor::doSave()
{
    // The field being edited gives up the focus first, so its end-of-editing handling runs before
    // the save.
    if (RefPtr<View> bound = boundTextComponent())
        bound->resignFirstResponder();
    save();
}

// Does not read the fields itself: fromForm must have run before, or the delegate is told of
// success with old values in the choice.
void KPChoiceEditor::close()
{
    popThen(0.7, true);
}

// Leaves without reading the fields and reports false, so the delegate knows not to take the
// choice.
void KPChoiceEditor::cancel()
{
    popThen(0.5, false);
}

void KPChoiceEditor::doSaveAndAdd()
{
    if (!canClose())
        return;
    fromForm();
    // Called directly rather than through finish, since the editor is not closing. The delegate
    // must take choice() during this call, because m_choice is replaced right after it. The old
    // object is not changed again here.
    if (m_delegate)
        m_delegate->choiceEditorFinished(*this, true);
    // Set before toForm, which reads the index: -1 keeps Save and Add enabled for the next item.
    m_choiceIndex = -1;
    auto next = make<KPChoice>();
    next->setIsNew(true);
    m_choice = next;
    toForm();
    // The fresh item counts as unchanged, so a Cancel straight after it closes without a question.
    setDirty(false);
    m_nameField->becomeFirstResponder();
}

void KPChoiceEditor::doCancel()
{
    if (RefPtr<View> bound = boundTextComponent())
        bound->resignFirstResponder();
    if (!dirty()) {
        cancel();
        return;
    }
    RefPtr<KPChoiceEditor> self(this);
    // Choosing to save takes the same path as the Save button, and discarding the same path as an
    // unchanged form.
    KPViewerScreens::askToSaveChanges(*this, "Choice was changed. Would you like to save changes?", [self] { self->doSave(); },
        [self] { self->cancel(); });
}

void KPChoiceEditor::viewDidDisappear(bool animated)
{
    KPTableViewEditor::viewDidDisappear(animated);
    // Covered by the icon editor or an alert: the edit goes on.
    if (!m_closeReport.leftByBack(*this))
        return;
    // The fields are read before the report, because the delegate looks at choice(). A new choice,
    // or an existing one without changes, is left without any report.
    if (dirty() && m_choice && !m_choice->isNew()) {
        fromForm();
        finish(true);
    }
}

size_t KPChoiceEditor::numberOfRowsInSection(TableView&, size_t section)
{
    // Three rows without an icon, four with one.
    if (section == 0)
        return m_choice && m_choice->actionIcon() ? choiceSectionRows : choiceSectionRows - 1;
    return choiceActionRows - 1;
}

// Only the icon row can be selected; the other rows are worked through the controls inside them.
std::optional<IndexPath> KPChoiceEditor::willSelectRowAtIndexPath(TableView&, IndexPath path)
{
    return path.section == 0 && path.row == iconRow ? std::optional<IndexPath>(path) : std::nullopt;
}

void KPChoiceEditor::didSelectRowAtIndexPath(TableView& table, IndexPath path)
{
    table.deselectRowAtIndexPath(path, true);
    if (m_choice)
        openIconEditor();
}

RefPtr<TableViewCell> KPChoiceEditor::cellForRowAtIndexPath(TableView&, IndexPath path)
{
    // The six cells are built on the first request and kept, because each holds controls that
    // exist once. Their order is the four form rows followed by the two button rows.
    if (m_cells.empty()) {
        auto fieldRow = [](const char* identifier, const char* title, RefPtr<View> control, bool trailing) {
            return KPEditorRow::make(identifier, { control }, [trailing](Size size) {
                // Both shapes end 16 points from the right edge. At width 375 the switch starts at
                // 308 and is 51 wide, and a text field starts at 120 and is 239 wide; both end at
                // 359.
                return std::vector<Rect> { trailing ? Rect { { size.width - 67, 6.5 }, { 51, 31 } } : Rect { { 120, 7 }, { size.width - 136, 30 } } };
            }, title, 100);
        };
        m_cells.push_back(fieldRow("name", "Name", m_nameField, false));
        m_cells.push_back(fieldRow("value", "Value", m_valueField, false));
        m_cells.push_back(fieldRow("default", "Default", m_defaultSwitch, true));
        auto icon = KPEditorRow::make("icon", { m_iconView, m_iconLabel }, [](Size size) {
            return std::vector<Rect> { { { 16, 4 }, { 36, 36 } }, { { 64, 0 }, { size.width - 80, 44 } } };
        });
        icon->setAccessoryType(TableViewCell::AccessoryType::DisclosureIndicator);
        m_cells.push_back(icon);
        for (auto [identifier, button] : { std::pair { "saveAndAdd", m_saveAndAddButton }, std::pair { "addAndRemoveIcon", m_iconButton } }) {
            m_cells.push_back(KPEditorRow::make(identifier, { button }, [](Size size) {
                return std::vector<Rect> { { { 16, 0 }, { size.width - 32, 44 } } };
            }));
        }
    }
    // The cells outlive a change of interface style, so the text colour is set again on every
    // request.
    RefPtr<Color> textColor = SystemColors::label(Appearance::currentInterfaceStyle());
    for (auto& cell : m_cells)
        cell->textLabel().setTextColor(textColor);
    // Counts all four form rows even while the icon row is hidden, so the second section does not
    // move: its row 1 is always cell 4 + 1 = 5, the icon button. The limit below keeps a larger
    // index inside the list.
    size_t index = path.section == 0 ? path.row : choiceSectionRows + path.row;
    return m_cells[std::min(index, m_cells.size() - 1)];
}
