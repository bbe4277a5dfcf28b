/*
 * Runs a four-section table form over one reminder. The controls are built in the constructor and
 * placed in cells when the table first asks for one; toForm copies the reminder into them once per
 * loaded form, and fromForm copies them back on Save. Edits go through setDirty, which refreshes
 * the Save button, while m_ignoreTokenFieldEvents keeps token changes made by the code itself from
 * counting as edits. Row heights follow the form's state, so changing the due-date type or the
 * tags runs a table batch update. Save and Cancel both end in finish, which dismisses the sheet
 * and then reports to the delegate.
 */
#include "reminders/KPReminderEditor.h"

#include "engine/KPUtilityStoryboard.h"
#include "loop/RunLoop.h"
#include "model/KPAction.h"
#include "reminders/KPRemindersConstants.h"
#include "reminders/KPRemindersSheet.h"
#include "reminders/KPRemindersDataSource.h"
#include "reminders/KPReminder.h"
#include "reminders/KPReminderImpl.h"
#include "runtime/Array.h"
#include "runtime/ClassBuilder.h"
#include "services/KPBundleImage.h"
#include "services/KPScreenCalls.h"
#include "time/TimeZone.h"
#include "ui/BarButtonItem.h"
#include "ui/DatePicker.h"
#include "ui/NavigationController.h"
#include "ui/NavigationItem.h"
#include "ui/SegmentedControl.h"
#include "ui/Switch.h"
#include "ui/TableView.h"
#include "ui/TextField.h"
#include "ui/TextView.h"
#include "ui/TokenField.h"
#include "ui/Window.h"
#include "viewers/KPChooserView.h"
#include "viewers/KPEditorRow.h"
#include <algorithm>

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPReminderEditor)

namespace {

// Same order as the cells pushed into m_rows by cellForRowAtIndexPath, so a value doubles as an
// index there; change both together.
enum ReminderEditorRow : size_t { ReminderTitleRow, ReminderNotesRow, ReminderFlagRow, ReminderPriorityRow, ReminderDueDateRow, ReminderTagsRow };

constexpr size_t reminderDueDateSection = 2;
constexpr size_t reminderTagsSection = 3;

} // namespace

// The title gets the focus by default; a caller that sets the tags flag as well gets the tags
// field instead, since viewDidAppear tests that one first.
RefPtr<KPReminderEditor> KPReminderEditor::newInstance()
{
    RefPtr<KPReminderEditor> editor = KPUtilityStoryboard::instantiate<KPReminderEditor>();
    editor->setFocusTitleEditor(true);
    return editor;
}

// The inverse of segmentForPriority for segments 0 to 3; any other index, such as a negative one
// for no selection, gives no priority.
uint64_t KPReminderEditor::priorityForSegment(int64_t segment)
{
    switch (segment) {
    case 1:
        return REMINDER_PRIORITY_LOW;
    case 2:
        return REMINDER_PRIORITY_MEDIUM;
    case 3:
        return REMINDER_PRIORITY_HIGH;
    default:
        return REMINDER_PRIORITY_NONE;
    }
}

int64_t KPReminderEditor::segmentForPriority(uint64_t priority)
{
    switch (priority) {
    case REMINDER_PRIORITY_LOW:
        return 1;
    case REMINDER_PRIORITY_MEDIUM:
        return 2;
    case REMINDER_PRIORITY_HIGH:
        return 3;
    default:
        return 0;
    }
}

// The controls exist from construction, not from view loading, because the public accessors
// dereference them at any time. The notes view has no target here: its edits arrive through
// textViewDidChange.
KPReminderEditor::KPReminderEditor()
{
    m_edtTitle = make<TextField>();
    m_edtTitle->setAccessibilityIdentifier("edtTitle");
    m_edtTitle->setTag(titleTag);
    m_edtTitle->setPlaceholder("Title");
    m_edtTitle->addTarget(KPScreenCalls::controlAction(*this, &KPReminderEditor::dataChanged), ControlEvent::EditingChanged);
    m_edtNotes = make<TextView>();
    m_edtNotes->setAccessibilityIdentifier("edtNotes");
    m_edtNotes->setTag(notesTag);
    m_chkFlagged = make<Switch>();
    m_chkFlagged->setAccessibilityIdentifier("chkFlagged");
    m_chkFlagged->addTarget(KPScreenCalls::controlAction(*this, &KPReminderEditor::dataChanged), ControlEvent::ValueChanged);
    m_segPriority = make<SegmentedControl>(std::vector<String> { "None", "!", "!!", "!!!" });
    m_segPriority->setAccessibilityIdentifier("segPriority");
    m_segPriority->addTarget(KPScreenCalls::controlAction(*this, &KPReminderEditor::dataChanged), ControlEvent::ValueChanged);
    m_segDueDate = make<SegmentedControl>(std::vector<String> { "None", "Day", "Day and Time" });
    m_segDueDate->setAccessibilityIdentifier("segDueDate");
    m_segDueDate->addTarget(KPScreenCalls::controlAction(*this, &KPReminderEditor::dueDateTypeChanged), ControlEvent::ValueChanged);
    m_edtDueDate = make<DatePicker>();
    m_edtDueDate->setAccessibilityIdentifier("edtDueDate");
    m_edtDueDate->addTarget(KPScreenCalls::controlAction(*this, &KPReminderEditor::dueDateChanged), ControlEvent::ValueChanged);
    m_edtTags = make<TokenField>();
    m_edtTags->setAccessibilityIdentifier("edtTags");
    m_edtTags->textField().setTag(tagsTag);
    // Text still being typed already counts as a change, before it becomes a token.
    m_edtTags->textField().addTarget(KPScreenCalls::controlAction(*this, &KPReminderEditor::dataChanged), ControlEvent::EditingChanged);
    m_btnCancel = BarButtonItem::withSystemItem(BarButtonItem::SystemItem::Cancel, KPScreenCalls::senderAction(*this, &KPReminderEditor::doCancel));
    m_btnCancel->setAccessibilityIdentifier("btnCancel");
    m_btnSave = BarButtonItem::withSystemItem(BarButtonItem::SystemItem::Save, KPScreenCalls::senderAction(*this, &KPReminderEditor::doSave));
    m_btnSave->setAccessibilityIdentifier("btnSave");
}

KPReminderEditor::~KPReminderEditor() = default;

// Only stores the reference. Controls that toForm has already filled keep their contents, as
// m_needToForm is then false.
void KPReminderEditor::setReminder(RefPtr<KPReminder> reminder)
{
    m_reminder = std::move(reminder);
}

void KPReminderEditor::setReminderDataSource(RefPtr<KPRemindersDataSource> dataSource)
{
    m_dataSource = std::move(dataSource);
}

void KPReminderEditor::viewDidLoad()
{
    KPTableViewEditor::viewDidLoad();
    // There is nothing to save until an edit reaches updateSaveButton through setDirty.
    m_btnSave->setEnabled(false);
    navigationItem().setLeftBarButtonItem(m_btnCancel);
    navigationItem().setRightBarButtonItem(m_btnSave);
    m_edtTitle->setDelegate(this);
    m_edtNotes->setDelegate(this);
    m_edtNotes->setPlaceholder("Notes");
    m_edtTags->setDelegate(this);
    m_edtTags->textField().setDelegate(this);
    m_edtTags->textField().setPlaceholder("+");
    m_edtTags->setTokenizingCharacters(",");
    tableView().setAllowsSelection(false);
    tableView().setDataSource(this);
    tableView().setDelegate(this);
    // Asks the next toForm to fill the controls. It is set here so that each freshly loaded view
    // starts from the reminder.
    m_needToForm = true;
}

void KPReminderEditor::viewWillAppear(bool animated)
{
    // Makes sure the view is loaded, and with it that viewDidLoad has set m_needToForm, before
    // toForm tests that flag.
    view();
    KPTableViewEditor::viewWillAppear(animated);
    toForm();
}

void KPReminderEditor::viewDidAppear(bool animated)
{
    KPTableViewEditor::viewDidAppear(animated);
    // The requests are copied and cleared at once, so that appearing again, for example after the
    // tag chooser is popped, does not move the focus.
    bool tags = m_focusTagsEditor;
    bool title = m_focusTitleEditor;
    m_focusTagsEditor = false;
    m_focusTitleEditor = false;
    if (!tags && !title)
        return;
    // On the next turn, once the sheet's rows are laid out in the window.
    WeakPtr<KPReminderEditor> weak { RefPtr<KPReminderEditor>(this) };
    // The weak reference means the queued block does not keep the editor alive; if the editor has
    // gone by then, the block does nothing.
    RunLoop::main().post([weak, tags] {
        RefPtr<KPReminderEditor> editor = weak.strongRef();
        if (!editor)
            return;
        if (RefPtr<Window> window = editor->view()->window())
            window->layoutIfNeeded();
        if (tags)
            editor->m_edtTags->textField().becomeFirstResponder();
        else
            editor->m_edtTitle->becomeFirstResponder();
    });
}

void KPReminderEditor::toForm()
{
    // Later appearances must not overwrite what the user has entered, so this runs once per load.
    // Without a reminder the flag stays set, and a later call can still fill the form.
    if (!m_needToForm || !m_reminder)
        return;
    m_edtTitle->setText(m_reminder->title());
    m_edtNotes->setText(m_reminder->notes());
    m_chkFlagged->setOn(m_reminder->flagged());
    m_segPriority->setSelectedSegmentIndex(segmentForPriority(m_reminder->priority()));
    std::optional<ItemDateComponents> due = m_reminder->dueDateComponents();
    // No due date selects 0, an all-day one 1 and one with a time 2. updateDueDateEditor reads
    // this segment, so it has to be called afterwards.
    m_segDueDate->setSelectedSegmentIndex(!due ? 0 : m_reminder->allDay() ? 1 : 2);
    updateDueDateEditor();
    if (due) {
        if (std::optional<Date> date = due->date())
            m_edtDueDate->setDate(*date);
    }
    // Adding the reminder's own tags can call didAddToken, which would otherwise mark the
    // untouched form as changed.
    m_ignoreTokenFieldEvents = true;
    tableView().performBatchUpdates([&] {
        m_edtTags->setTokens({});
        for (const String& tag : KPReminderImpl::sortedTagsForReminder(*m_reminder))
            m_edtTags->addToken(Token { tag, tag });
    });
    m_ignoreTokenFieldEvents = false;
    // Cleared only after the tokens are in place, because tagsRowHeight measures the reminder's
    // tags instead of the field while this is set.
    m_needToForm = false;
    setDirty(false);
}

// Needs a reminder, which doSave checks first. Both dated cases take the picker's date in the
// device's current time zone and differ only in the last argument, false for a day and true for a
// day with a time; segment 0 clears the due date.
void KPReminderEditor::fromForm()
{
    m_reminder->setTitle(m_edtTitle->text());
    m_reminder->setNotes(m_edtNotes->text());
    m_reminder->setFlagged(m_chkFlagged->isOn());
    m_reminder->setPriority(priorityForSegment(m_segPriority->selectedSegmentIndex()));
    switch (m_segDueDate->selectedSegmentIndex()) {
    case 1:
        m_reminder->setDueDateComponents(ItemDateComponents::fromDate(m_edtDueDate->date(), TimeZone::current()->name(), false));
        break;
    case 2:
        m_reminder->setDueDateComponents(ItemDateComponents::fromDate(m_edtDueDate->date(), TimeZone::current()->name(), true));
        break;
    default:
        m_reminder->setDueDateComponents(std::nullopt);
        break;
    }
    // A tag typed but not yet turned into a token would be lost, so it is converted before the
    // tokens are read. The table is not updated for it, as the form is about to close.
    if (!m_edtTags->typedText().isEmpty())
        addNewTokens(false);
    std::vector<String> tags = tokenTags();
    m_reminder->setTags(KPReminder::Tags(tags.begin(), tags.end()));
}

void KPReminderEditor::setDirty(bool dirty)
{
    KPTableViewEditor::setDirty(dirty);
    updateSaveButton();
}

void KPReminderEditor::updateSaveButton()
{
    KPRemindersSheet::formChanged(*this, *m_btnSave, *m_edtTitle, dirty());
}

void KPReminderEditor::dataChanged()
{
    setDirty(true);
}

void KPReminderEditor::dueDateChanged()
{
    setDirty(true);
}

void KPReminderEditor::dueDateTypeChanged()
{
    setDirty(true);
    updateDueDateEditor();
}

// Changing the picker inside the batch lets the row height follow: heightForRowAtIndexPath tests
// whether the picker is hidden and answers 44 or 260.
void KPReminderEditor::updateDueDateEditor()
{
    tableView().performBatchUpdates([&] {
        int64_t type = m_segDueDate->selectedSegmentIndex();
        m_edtDueDate->setDatePickerMode(type == 2 ? DatePicker::Mode::DateAndTime : DatePicker::Mode::Date);
        m_edtDueDate->setHidden(type <= 0);
    });
}

std::vector<String> KPReminderEditor::tokenTags() const
{
    return m_edtTags->representedObjects();
}

// Returns false whenever there was text, even if it held no new tag, so that shouldReturn can pass
// the result straight on. The text is cleared in either case, but the form is marked as changed
// here only when a token was added.
bool KPReminderEditor::addNewTokens(bool reloadData)
{
    String typed = m_edtTags->typedText();
    if (typed.isEmpty())
        return true;
    // Covers the whole conversion, so that neither the token callbacks nor an end of editing in
    // the middle of it handles the same text again.
    m_ignoreTokenFieldEvents = true;
    m_edtTags->textField().setText({});
    std::vector<String> present = tokenTags();
    std::vector<String> added;
    if (RefPtr<Array> tags = KPAction::tagsToArray(typed)) {
        for (const Value& value : tags->items()) {
            String tag = value.description();
            // Skips empty tags, those already shown and repeats within the typed text: with "home"
            // present, a parsed list of home, work, work adds one token, "work".
            if (!tag.isEmpty() && std::find(present.begin(), present.end(), tag) == present.end()
                && std::find(added.begin(), added.end(), tag) == added.end())
                added.push_back(tag);
        }
    }
    if (!added.empty()) {
        for (const String& tag : added)
            m_edtTags->addToken(Token { tag, tag });
        // Zero means not measured, so the next height request computes the tags row afresh.
        m_tagsRowHeight = 0;
        if (reloadData)
            tableView().performBatchUpdates({});
        setDirty(true);
    }
    m_ignoreTokenFieldEvents = false;
    return false;
}

// Return in the tags field turns the text into tokens and is refused while there was text; in the
// title it moves on to the notes.
bool KPReminderEditor::shouldReturn(TextField& field)
{
    if (&field == &m_edtTags->textField())
        return addNewTokens(true);
    if (&field == m_edtTitle.get()) {
        m_edtNotes->becomeFirstResponder();
        return false;
    }
    return KPTableViewEditor::shouldReturn(field);
}

void KPReminderEditor::didEndEditing(TextField& field)
{
    KPTableViewEditor::didEndEditing(field);
    // Leaving the field converts what was typed, as Return does. While the sheet is closing this
    // is skipped, so losing the focus then cannot alter the tokens or mark the form as changed.
    if (&field == &m_edtTags->textField() && !m_ignoreTokenFieldEvents && !m_finishing)
        addNewTokens(true);
}

void KPReminderEditor::textViewDidChange(TextView& textView)
{
    if (&textView == m_edtNotes.get())
        setDirty(true);
}

// Shared by adding and removing. The cached height is dropped inside the batch, so the table gets
// a new measurement for the tags row.
void KPReminderEditor::tokensChanged()
{
    if (m_ignoreTokenFieldEvents)
        return;
    tableView().performBatchUpdates([&] { m_tagsRowHeight = 0; });
    setDirty(true);
}

void KPReminderEditor::didAddToken(TokenField&, const Token&)
{
    tokensChanged();
}

void KPReminderEditor::didRemoveToken(TokenField&, const Token&)
{
    tokensChanged();
}

// Turns a token back into editable text. The tag is off the list until addNewTokens converts the
// text again on Return, at the end of editing or on Save.
void KPReminderEditor::requestToEditToken(TokenField& field, size_t index)
{
    if (index >= field.tokens().size())
        return;
    // Copied before the removal, after which this index no longer refers to the same token.
    String text = field.tokens()[index].representedObject;
    field.removeTokenAtIndex(index);
    field.textField().setText(text);
    field.textField().becomeFirstResponder();
}

// Offers the data source's tags, or an empty list without a data source, with the form's current
// tokens selected. The choice comes back through itemsChosen.
void KPReminderEditor::chooseTags()
{
    auto items = Array::create();
    if (m_dataSource) {
        for (const String& tag : m_dataSource->tags())
            items->append(tag);
    }
    auto selected = Array::create();
    for (const String& tag : tokenTags())
        selected->append(tag);
    m_tagsChooserView = KPChooserView::newInstance();
    m_tagsChooserView->setTitle("Tags");
    m_tagsChooserView->setIndexHidden(true);
    m_tagsChooserView->setSingeSelection(false);
    m_tagsChooserView->setChooserViewDelegate(this);
    m_tagsChooserView->setItems(items);
    m_tagsChooserView->setSelectedItems(selected);
    if (RefPtr<NavigationController> navigation = navigationController())
        navigation->pushViewController(m_tagsChooserView, true);
}

String KPReminderEditor::itemName(const Value& item, KPChooserView&)
{
    return item.description();
}

RefPtr<Image> KPReminderEditor::itemImage(const Value&, KPChooserView&)
{
    // Loaded once and kept, since the chooser asks for an image per item.
    if (!m_tagImage)
        m_tagImage = KPBundleImage::named("tag");
    return m_tagImage;
}

// The chosen items replace the whole token list rather than adding to it, so a tag left unselected
// is dropped. The form is marked as changed even if the choice equals the earlier tokens.
void KPReminderEditor::itemsChosen(Array& chosen, KPChooserView&)
{
    m_ignoreTokenFieldEvents = true;
    std::vector<Token> tokens;
    for (const Value& item : chosen.items())
        tokens.push_back(Token { item.description(), item.description() });
    m_edtTags->setTokens(std::move(tokens));
    m_ignoreTokenFieldEvents = false;
    m_tagsRowHeight = 0;
    m_tagsChooserView = nullptr;
    // The batch is empty because only the row height has to be asked for again; m_tagsRowHeight
    // must already be zero by now.
    tableView().performBatchUpdates({});
    m_edtTags->textField().becomeFirstResponder();
    setDirty(true);
}

void KPReminderEditor::finish(bool saved)
{
    m_finishing = true;
    // The strong reference held by the callback keeps the editor alive until the dismissal is over
    // and the delegate has been told.
    RefPtr<KPReminderEditor> self(this);
    auto report = [self, saved] {
        self->m_finishing = false;
        if (self->m_delegate)
            self->m_delegate->reminderEditorFinished(*self, saved, self->m_reminder, self->m_section, self->m_isNewReminder);
    };
    KPRemindersSheet::dismissThen(*this, report);
}

void KPReminderEditor::doSave()
{
    // The Save button's state is the gate for saving, so a direct call while it is disabled does
    // nothing.
    if (!m_reminder || !m_btnSave->isEnabled())
        return;
    fromForm();
    // Has to follow fromForm, which may mark the form as changed again when it converts typed tag
    // text.
    setDirty(false);
    finish(true);
}

void KPReminderEditor::doCancel()
{
    finish(false);
}

size_t KPReminderEditor::numberOfRowsInSection(TableView&, size_t section)
{
    return section < 2 ? 2 : 1;
}

RefPtr<TableViewCell> KPReminderEditor::cellForRowAtIndexPath(TableView&, IndexPath path)
{
    // Flattens the path into a ReminderEditorRow: the first two sections have two rows each, so
    // section 1, row 1 gives 3, while sections 2 and 3 give 4 and 5.
    size_t row = path.section < 2 ? path.section * 2 + path.row : path.section + 2;
    // The cells are built once and kept for the editor's life rather than reused, since each holds
    // a particular control. The layouts work from the cell's size: at a width of 320 the flag
    // switch spans 253 to 304, leaving 16 at the right.
    if (m_rows.empty()) {
        m_rows.push_back(KPEditorRow::make("titleCell", { m_edtTitle }, [](Size size) {
            return std::vector<Rect> { { { 16, 7 }, { size.width - 32, 30 } } };
        }));
        m_rows.push_back(KPEditorRow::make("notesCell", { m_edtNotes }, [](Size size) {
            return std::vector<Rect> { { { 12, 4 }, { size.width - 24, size.height - 8 } } };
        }));
        m_rows.push_back(KPEditorRow::make("flagCell", { m_chkFlagged }, [](Size size) {
            return std::vector<Rect> { { { size.width - 67, 6 }, { 51, 31 } } };
        }, "Flagged"));
        m_rows.push_back(KPEditorRow::make("priorityCell", { m_segPriority }, [](Size size) {
            return std::vector<Rect> { { { 120, 7 }, { size.width - 136, 30 } } };
        }, "Priority"));
        // The picker starts at 44 and is 216 high, which adds up to the expanded row height of
        // 260. Collapsed, the row has room for the segments alone.
        m_rows.push_back(KPEditorRow::make("dueDateCell", { m_segDueDate, m_edtDueDate }, [](Size size) {
            return std::vector<Rect> { { { 16, 7 }, { size.width - 32, 30 } }, { { 16, 44 }, { size.width - 32, 216 } } };
        }));
        m_rows.push_back(KPEditorRow::make("tagsCell", { m_edtTags }, [](Size size) {
            return std::vector<Rect> { { { 16, 6 }, { size.width - 88, size.height - 12 } } };
        }));
        m_rows[ReminderTagsRow]->setAccessoryType(TableViewCell::AccessoryType::DetailButton);
    }
    return m_rows[std::min<size_t>(row, ReminderTagsRow)];
}

// Measures in a scratch field so that the visible one is not disturbed. Before toForm has run, the
// visible field does not hold the reminder's tags yet, so they are taken from the reminder.
double KPReminderEditor::tagsRowHeight()
{
    if (m_tagsRowHeight != 0)
        return m_tagsRowHeight;
    auto scratch = make<TokenField>();
    if (m_needToForm && m_reminder) {
        for (const String& tag : KPReminderImpl::sortedTagsForReminder(*m_reminder))
            scratch->addToken(Token { tag, tag });
    } else {
        scratch->setTokens(m_edtTags->tokens());
    }
    double width = (isViewLoaded() ? view()->bounds().size.width : 320) - 88 - 40;
    Size fitted = scratch->sizeThatFits({ width, 1000 });
    // The added 12 matches the vertical margins in the tags cell's layout. A fitted height of 20
    // gives 32 and is raised to 44; one of 50 gives 62.
    m_tagsRowHeight = std::max(fitted.height + 12, 44.0);
    return m_tagsRowHeight;
}

// The notes row is the one fixed row of double height; the due-date and tags rows depend on the
// form's state.
std::optional<double> KPReminderEditor::heightForRowAtIndexPath(TableView&, IndexPath path)
{
    if (path.section == reminderDueDateSection)
        return m_edtDueDate->isHidden() ? collapsedDueDateRowHeight : expandedDueDateRowHeight;
    if (path.section == reminderTagsSection)
        return tagsRowHeight();
    if (path.section == 0 && path.row == 1)
        return 88;
    return 44;
}

void KPReminderEditor::accessoryButtonTappedForRowWithIndexPath(TableView&, IndexPath path)
{
    if (path.section == reminderTagsSection)
        chooseTags();
}

void KPReminderEditor::scrollViewWillBeginDragging(ScrollView&)
{
    if (RefPtr<Window> window = isViewLoaded() ? view()->window() : nullptr) {
        // Whichever view has the focus gives it up, so the form need not know which of its fields
        // is being edited.
        if (RefPtr<View> responder = window->firstResponder())
            responder->resignFirstResponder();
    }
}
