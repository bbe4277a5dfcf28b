/*
 * Shows the properties of a form as table rows and edits them in a buffer, so the form itself
 * stays unchanged until fromForm writes the buffer back. The buffer, m_properties, is keyed by
 * property name and fills as values are read or set. The table works from filtered copies of the
 * form's groups, and m_propToIndexPath records where a property's row is once its cell has been
 * built. Validation in canClose reads the same buffer, and both close and cancel end in finish,
 * which dismisses the editor, tells the delegate and then releases whoever waits in
 * presentAndWait.
 */
#include "forms/KPDynamicFormEditor.h"

#include "engine/KPUtilityStoryboard.h"
#include "forms/KPDynamicFormEditorDelegate.h"
#include "forms/KPDynamicFormEditor_Base.h"
#include "forms/KPDynamicFormEditorRows.h"
#include "forms/KPDynamicFormEditor_Variable.h"
#include "forms/KPPropertyEditor_Choice.h"
#include "forms/KPForm.h"
#include "forms/KPPropertyDescriptor.h"
#include "forms/KPPropertyDescriptorGroup.h"
#include "forms/KPPropertyEditor_Text.h"
#include "forms/KPPropertyEditor_Variable.h"
#include "loop/ConditionWait.h"
#include "loop/RunLoop.h"
#include "runtime/Array.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Dictionary.h"
#include "runtime/Log.h"
#include "services/KPOrvexSupport.h"
#include "ui/AlertController.h"
#include "ui/BarButtonItem.h"
#include "ui/DeviceProfile.h"
#include "ui/NavigationController.h"
#include "ui/NavigationItem.h"
#include "ui/TableViewCell.h"
#include "ui/TextView.h"
#include "utilities/UIAlertControllerExtended.h"
#include <algorithm>

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPDynamicFormEditor)

namespace {

KPPropertyDescriptorGroup* groupAt(const Array& groups, size_t section)
{
    return groups.at(section).as<KPPropertyDescriptorGroup>();
}

// The groups without hidden groups and descriptors; a group left empty is dropped.
RefPtr<Array> shownGroups(const Array& groups)
{
    auto shown = Array::create();
    for (const Value& element : groups) {
        auto* group = element.as<KPPropertyDescriptorGroup>();
        if (!group || group->hidden())
            continue;
        auto descriptors = Array::create();
        for (const Value& descriptor : *group->propertyDescriptors()) {
            auto* property = descriptor.as<KPPropertyDescriptor>();
            if (property && !property->hidden())
                descriptors->append(descriptor);
        }
        if (descriptors->isEmpty())
            continue;
        // The filtered group is a new object around the same descriptors, so the form's own groups
        // are not altered. A group of three descriptors with one hidden becomes a group of two,
        // and section numbers count just the groups that remain.
        shown->append(KPPropertyDescriptorGroup::groupWithDisplayName(group->displayName(), std::move(descriptors),
            group->displayDescription(), group->advanced(), group->alwaysShowDisplayName()));
    }
    return shown;
}

// Packs a path so that it can be kept in a Dictionary: section 2, row 5 becomes the array [2, 5],
// which indexPathFromValue turns back into a path.
Value indexPathValue(IndexPath path)
{
    return Array::create({ Value(static_cast<int64_t>(path.section)), Value(static_cast<int64_t>(path.row)) }, false);
}

// Anything but a two-element array gives nullopt, which covers the nil of a name that has no
// recorded row.
std::optional<IndexPath> indexPathFromValue(const Value& value)
{
    auto* pair = value.asArray();
    if (!pair || pair->count() != 2)
        return std::nullopt;
    return IndexPath { static_cast<size_t>(pair->at(0).longLongValue()), static_cast<size_t>(pair->at(1).longLongValue()) };
}

// Strips just the four characters tested below, from both ends; text made up of them alone becomes
// empty.
String trimmed(const String& text)
{
    std::u16string_view view = text.view();
    auto isSpace = [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r'; };
    while (!view.empty() && isSpace(view.front()))
        view.remove_prefix(1);
    while (!view.empty() && isSpace(view.back()))
        view.remove_suffix(1);
    return String(std::u16string(view));
}

// Lets a text property treat "" and nil as the same state, so that focusing and leaving an empty
// field does not count as a change.
Value emptyTextAsNone(const Value& value)
{
    return value.isString() && value.string().isEmpty() ? Value() : value;
}

} // namespace

KPDynamicFormEditor::KPDynamicFormEditor()
    : KPTableViewEditor(TableView::Style::Grouped)
    , m_properties(Dictionary::create())
    , m_propToIndexPath(Dictionary::create())
    , m_propertyDescriptors(Array::create())
    , m_visiblePropertyDescriptors(Array::create())
{
}

KPDynamicFormEditor::~KPDynamicFormEditor() = default;

RefPtr<KPDynamicFormEditor> KPDynamicFormEditor::newInstance()
{
    RefPtr<KPDynamicFormEditor> editor = KPUtilityStoryboard::instantiate<KPDynamicFormEditor>();
    // This call also loads the view, and viewDidLoad empties m_properties. Doing it here, before a
    // form is set, keeps that clearing from wiping values read or edited later.
    editor->setAdvancedMode(true);
    return editor;
}

Presenter::Outcome KPDynamicFormEditor::presentAndWait(
    RefPtr<KPForm> form, RefPtr<Object> delegate, ConditionWait& condition, bool background, RefPtr<ViewController> parent)
{
    // Nobody could answer a form in a background run: waiting for it would hold the run for ever.
    if (background)
        return Presenter::Outcome::CannotPresent;
    return Presenter::presentAndWait(condition, [form, delegate, parent](Presenter::Done done) -> RefPtr<ViewController> {
        RefPtr<ViewController> host = parent ? parent : KPOrvexSupport::orvexSupport()->rootViewController();
        if (!host) {
            Log::write("The form \"%@\" has nowhere to be shown", { form ? form->title() : String() });
            return nullptr;
        }
        RefPtr<KPDynamicFormEditor> editor = newInstance();
        editor->setDelegate(delegate);
        editor->setForm(form);
        // Set before the editor is shown, because finish calls it to end the wait as soon as the
        // editor has been dismissed.
        editor->m_done = std::move(done);
        auto navigation = NavigationController::create(editor);
        if (DeviceProfile::current().idiom == UserInterfaceIdiom::Pad) {
            navigation->setModalPresentationStyle(ModalPresentationStyle::FormSheet);
            // A form sheet can otherwise be swiped away, which would bypass finish and leave the
            // waiting run without its done call. With this set the user has to leave through the
            // bar buttons.
            navigation->setModalInPresentation(true);
        } else
            navigation->setModalPresentationStyle(ModalPresentationStyle::FullScreen);
        if (!host->presentViewController(navigation, true))
            return nullptr;
        return navigation;
    });
}

void KPDynamicFormEditor::setForm(RefPtr<KPForm> form)
{
    m_form = std::move(form);
    setTitle(m_form ? m_form->title() : String());
    reloadData();
}

void KPDynamicFormEditor::rebuildShownGroups()
{
    static const auto empty = Array::create(false);
    const Array& groups = m_form ? *m_form->propertyDescriptorGroups() : *empty;
    // Two lists with the same content serve two purposes: canClose checks this one, while the
    // table's sections and rows come from m_visiblePropertyDescriptors. Hidden descriptors are in
    // neither, so they are not validated.
    m_propertyDescriptors = shownGroups(groups);
    // The form runs in advanced mode, so advanced groups and rows are shown like the others.
    m_visiblePropertyDescriptors = shownGroups(groups);
    m_sectionStarts.clear();
    int64_t rows = 0;
    for (const Value& element : *m_visiblePropertyDescriptors) {
        // Stores the number of rows before the section, for tagForIndexPath. Groups of 3, 2 and 4
        // rows give the starts 0, 3 and 5.
        m_sectionStarts.push_back(rows);
        rows += static_cast<int64_t>(element.as<KPPropertyDescriptorGroup>()->propertyDescriptors()->count());
    }
}

void KPDynamicFormEditor::reloadData()
{
    rebuildShownGroups();
    // Before the view is loaded, rebuilding the lists is enough, since the table asks for its rows
    // from them later.
    if (isViewLoaded())
        tableView().reloadData();
}

void KPDynamicFormEditor::setAdvancedMode(bool)
{
    // Editing ends before the rows are rebuilt, while the field being edited still belongs to its
    // current row.
    if (RefPtr<View> bound = boundTextComponent())
        bound->resignFirstResponder();
    m_advancedMode = true;
    view();
    rebuildShownGroups();
    // The recorded paths belong to the old rows; cellForRowAtIndexPath records them afresh as the
    // table asks for cells again.
    m_propToIndexPath->removeAll();
    tableView().reloadData();
}

// Answers from the buffer first and asks the property's editor to read the form just once per
// non-nil value. A held null means the value was cleared here and is returned as nil without
// consulting the form; a missing entry means it has not been read yet.
Value KPDynamicFormEditor::propertyValue(KPPropertyDescriptor& descriptor)
{
    Value held = m_properties->get(descriptor.name());
    if (!held.isNil())
        return held.isNull() ? Value() : held;
    if (!m_form || !descriptor.propertyEditor())
        return {};
    Value read = descriptor.propertyEditor()->propertyValue(descriptor, Value(m_form));
    if (!read.isNil())
        m_properties->set(descriptor.name(), read);
    return read;
}

void KPDynamicFormEditor::setPropertyValue(KPPropertyDescriptor& descriptor, const Value& value)
{
    // Text that has not really changed is dropped here, so it neither fires the change notice nor
    // marks the form dirty. Two nils are tested on their own, and equality is asked from both
    // sides because either one may be nil.
    if (descriptor.propertyClass() == &Classes::NSString()) {
        Value current = emptyTextAsNone(propertyValue(descriptor));
        Value next = emptyTextAsNone(value);
        if ((current.isNil() && next.isNil()) || current.isEqual(next) || next.isEqual(current))
            return;
    }
    // Nil is recorded as an explicit null. Left as nil, the entry would look unread, and
    // propertyValue would bring back the old value from the form.
    Value recorded = value.isNil() ? Value::null() : value;
    m_properties->set(descriptor.name(), recorded);
    if (descriptor.propertyEditor())
        descriptor.propertyEditor()->firePropertyValueChanged(descriptor, recorded, this);
    setDirty(true);
}

void KPDynamicFormEditor::updateEditor(KPPropertyDescriptor& descriptor)
{
    // A property whose cell has not been built has no recorded path and needs no reload: its row
    // takes the value from the buffer when it is built.
    if (auto path = indexPath(descriptor))
        tableView().reloadRowsAtIndexPaths({ *path });
}

// Puts the text into the paired property as if it had been edited there, then reloads that row.
// Without an explicit pair, the name is derived from this descriptor's own name; a pair the form
// does not have is ignored.
void KPDynamicFormEditor::copyVariable(KPPropertyDescriptor& descriptor, const String& text, const String& oppositeVariable)
{
    if (!m_form)
        return;
    String pair = oppositeVariable.isEmpty() ? KPDynamicFormEditor_Variable::oppositeVariable(descriptor.name()) : oppositeVariable;
    KPPropertyDescriptor* target = m_form->propertyDescriptorByName(pair);
    if (!target)
        return;
    setPropertyValue(*target, text);
    updateEditor(*target);
}

KPPropertyDescriptor* KPDynamicFormEditor::propertyDescriptor(IndexPath path) const
{
    auto* group = groupAt(*m_visiblePropertyDescriptors, path.section);
    return group ? group->propertyDescriptors()->at(path.row).as<KPPropertyDescriptor>() : nullptr;
}

std::optional<IndexPath> KPDynamicFormEditor::indexPath(const KPPropertyDescriptor& descriptor) const
{
    return indexPathForPropertyName(descriptor.name());
}

std::optional<IndexPath> KPDynamicFormEditor::indexPathForPropertyName(const String& name) const
{
    return indexPathFromValue(m_propToIndexPath->get(name));
}

KPPropertyDescriptor* KPDynamicFormEditor::propertyDescriptorForView(const View& view) const
{
    // Starts with the view itself and climbs to the nearest row cell that has a descriptor. That
    // descriptor's name is then resolved through the recorded path, so the result comes from the
    // list now on show, or is null if the row has no path.
    for (RefPtr<View> ancestor(const_cast<View*>(&view)); ancestor; ancestor = ancestor->superview()) {
        auto* cell = dynamic_cast<KPDynamicFormEditor_Base*>(ancestor.get());
        if (!cell || !cell->propertyDescriptor())
            continue;
        auto path = indexPathForPropertyName(cell->propertyDescriptor()->name());
        return path ? propertyDescriptor(*path) : nullptr;
    }
    return nullptr;
}

bool KPDynamicFormEditor::isCellExpanded(IndexPath path) const
{
    return std::find(m_expandedCells.begin(), m_expandedCells.end(), path) != m_expandedCells.end();
}

void KPDynamicFormEditor::setCellExpanded(IndexPath path, bool expanded)
{
    if (RefPtr<View> bound = boundTextComponent())
        bound->resignFirstResponder();
    auto found = std::find(m_expandedCells.begin(), m_expandedCells.end(), path);
    if (expanded && found == m_expandedCells.end())
        m_expandedCells.push_back(path);
    else if (!expanded && found != m_expandedCells.end())
        m_expandedCells.erase(found);
    // willSelectRowAtIndexPath calls this while the table is still handling the tap, so the reload
    // waits for a later turn of the main loop. The row's new height is asked for then. The weak
    // reference lets the editor go away in the meantime.
    RunLoop::main().post([weakSelf = WeakPtr<KPDynamicFormEditor>(this), path] {
        if (RefPtr<KPDynamicFormEditor> self = weakSelf.strongRef())
            self->tableView().reloadRowsAtIndexPaths({ path });
    });
}

void KPDynamicFormEditor::becomeFirstResponder(const String& propertyName)
{
    focus(propertyName, focusRetryLimit);
}

// Tries the recorded path first; if that yields no row cell, rebuilds the table, scrolls to the
// row by searching the shown groups and tries again on a later loop turn. With attemptsLeft 1
// there is one more try, with 0, and if that fails as well it logs and stops.
void KPDynamicFormEditor::focus(const String& propertyName, int attemptsLeft)
{
    if (auto path = indexPathForPropertyName(propertyName)) {
        tableView().scrollToRowAtIndexPath(*path, TableView::ScrollPosition::None, true);
        // Forces the table to lay out now, so that the cell for the row just scrolled to can exist
        // when it is asked for.
        tableView().layoutIfNeeded();
        if (auto* cell = dynamic_cast<KPDynamicFormEditor_Base*>(tableView().cellForRowAtIndexPath(*path).get())) {
            cell->focusTextComponent();
            return;
        }
    }
    if (attemptsLeft <= 0) {
        Log::write("The form could not focus the property \"%@\": it has no row", { propertyName });
        return;
    }
    setAdvancedMode(true);
    // A row far below the visible part gets its cell only once the table has scrolled to it.
    for (size_t section = 0; section < m_visiblePropertyDescriptors->count(); ++section) {
        const Array& descriptors = *groupAt(*m_visiblePropertyDescriptors, section)->propertyDescriptors();
        for (size_t row = 0; row < descriptors.count(); ++row) {
            if (descriptors.at(row).as<KPPropertyDescriptor>()->name() == propertyName)
                tableView().scrollToRowAtIndexPath({ section, row }, TableView::ScrollPosition::None);
        }
    }
    tableView().layoutIfNeeded();
    RunLoop::main().post([weakSelf = WeakPtr<KPDynamicFormEditor>(this), propertyName, attemptsLeft] {
        if (RefPtr<KPDynamicFormEditor> self = weakSelf.strongRef())
            self->focus(propertyName, attemptsLeft - 1);
    });
}

String KPDynamicFormEditor::editorID(const KPPropertyEditor& editor)
{
    // One choice editor class can need different cells, so its identifier comes from the choice
    // type; other editors are told apart by class. The cast also catches subclasses of the choice
    // editor.
    if (auto* choice = dynamic_cast<const KPPropertyEditor_Choice*>(&editor))
        return choiceEditorID(choice->choiceType());
    return KPDynamicFormEditorRows::identifierForEditorClass(editor.classInfo());
}

String KPDynamicFormEditor::choiceEditorID(int64_t choiceType)
{
    return KPDynamicFormEditorRows::identifierForChoiceType(choiceType);
}

// Numbers rows through all sections, starting at 1. With section starts 0, 3 and 5, section 2, row
// 1 gets 5 + 1 + 1 = 7.
int64_t KPDynamicFormEditor::tagForIndexPath(IndexPath path) const
{
    int64_t start = path.section < m_sectionStarts.size() ? m_sectionStarts[path.section] : 0;
    return start + static_cast<int64_t>(path.row) + 1;
}

void KPDynamicFormEditor::addTextFieldTag(int64_t tag, int64_t keyboardType)
{
    addTextFieldTagToList(tag);
    setKeyboardTypeForTag(tag, keyboardType);
}

void KPDynamicFormEditor::viewDidLoad()
{
    KPTableViewEditor::viewDidLoad();
    tableView().setDataSource(this);
    tableView().setDelegate(this);
    KPDynamicFormEditorRows::registerCells(tableView());
    m_advancedMode = true;
    m_properties->removeAll();
    m_propToIndexPath->removeAll();
}

void KPDynamicFormEditor::viewWillAppear(bool animated)
{
    KPTableViewEditor::viewWillAppear(animated);
    RefPtr<NavigationController> navigation = navigationController();
    // Just the root of a navigation stack gets Cancel and Save; an editor pushed onto a stack
    // keeps the bar it has. The button handlers hold the editor weakly, since the editor owns the
    // items that own them.
    if (!navigation || navigation->viewControllers().empty() || navigation->viewControllers().front().get() != this)
        return;
    navigationItem().setLeftBarButtonItem(BarButtonItem::withSystemItem(BarButtonItem::SystemItem::Cancel,
        [weakSelf = WeakPtr<KPDynamicFormEditor>(this)](BarButtonItem&) {
            if (RefPtr<KPDynamicFormEditor> self = weakSelf.strongRef())
                self->cancel();
        }));
    navigationItem().setRightBarButtonItem(BarButtonItem::withSystemItem(BarButtonItem::SystemItem::Save,
        [weakSelf = WeakPtr<KPDynamicFormEditor>(this)](BarButtonItem&) {
            if (RefPtr<KPDynamicFormEditor> self = weakSelf.strongRef())
                self->doSave();
        }));
}

bool KPDynamicFormEditor::allowSwitchKeyboardType(View& view)
{
    KPPropertyDescriptor* descriptor = propertyDescriptorForView(view);
    auto* text = descriptor ? dynamic_cast<KPPropertyEditor_Text*>(descriptor->propertyEditor().get()) : nullptr;
    return text && text->allowSwitchKeyboardType();
}

String KPDynamicFormEditor::invalidMessage(KPPropertyDescriptor& descriptor, const Array& invalid, const Dictionary& messages) const
{
    // A mandatory group takes precedence over the editor's own message, because filling in one
    // member is enough. Members shown as From and To give "Any of 'From', 'To' should be
    // specified"; names the form does not know are left out.
    if (descriptor.mandatoryGroup() && !descriptor.mandatoryGroup()->isEmpty()) {
        String names;
        for (const Value& name : *descriptor.mandatoryGroup()) {
            KPPropertyDescriptor* member = m_form ? m_form->propertyDescriptorByName(name.string()) : nullptr;
            if (!member)
                continue;
            String quoted = "'" + member->displayName() + "'";
            names = names.isEmpty() ? quoted : names + ", " + quoted;
        }
        return "Any of " + names + " should be specified";
    }
    Value message = messages.get(descriptor.name());
    if (message.isString() && !message.string().isEmpty())
        return message.string();
    return "'" + descriptor.displayName() + "' should be specified";
}

bool KPDynamicFormEditor::canClose()
{
    // Ending the edit first gives the active field its chance to hand over its text before the
    // values are checked.
    if (RefPtr<View> bound = boundTextComponent())
        bound->resignFirstResponder();
    auto invalid = Array::create();
    auto messages = Dictionary::create();
    for (const Value& element : *m_propertyDescriptors) {
        for (const Value& item : *element.as<KPPropertyDescriptorGroup>()->propertyDescriptors()) {
            auto* descriptor = item.as<KPPropertyDescriptor>();
            if (!descriptor->propertyEditor())
                continue;
            String error = String::empty();
            if (descriptor->propertyEditor()->checkPropertyValue(*descriptor, Value(m_form), propertyValue(*descriptor), error))
                continue;
            invalid->append(item);
            if (!error.isEmpty())
                messages->set(descriptor->name(), error);
        }
    }
    // Mandatory groups can be judged only after the full pass, when it is known which properties
    // failed.
    auto isInvalidName = [&](const Value& name) {
        return std::any_of(invalid->begin(), invalid->end(),
            [&](const Value& item) { return item.as<KPPropertyDescriptor>()->name() == name.string(); });
    };
    for (const Value& item : *invalid) {
        auto* descriptor = item.as<KPPropertyDescriptor>();
        // A member of a mandatory group is an error only if the whole group failed. With A empty
        // and B filled in, A is skipped; with both empty, A's turn reports the group.
        const RefPtr<Array>& group = descriptor->mandatoryGroup();
        if (group && !group->isEmpty() && !std::all_of(group->begin(), group->end(), isInvalidName))
            continue;
        String message = invalidMessage(*descriptor, *invalid, *messages);
        String name = descriptor->name();
        // Only the first error is shown. The alert is posted, so this method can return false
        // first, and dismissing it moves the focus to the failing property.
        RunLoop::main().post([weakSelf = WeakPtr<KPDynamicFormEditor>(this), message, name] {
            UIAlertControllerExtended::showWithTitle("Error", message, [weakSelf, name](AlertController&, int32_t) {
                if (RefPtr<KPDynamicFormEditor> self = weakSelf.strongRef())
                    self->becomeFirstResponder(name);
            });
        });
        return false;
    }
    return true;
}

// Writes the buffer into the form, including values that were merely read and not changed. Editing
// ends before the loop, because a field handing over its text would alter the dictionary being
// walked. A recorded null goes to the form as nil.
void KPDynamicFormEditor::fromForm()
{
    KPTableViewEditor::fromForm();
    if (RefPtr<View> bound = boundTextComponent())
        bound->resignFirstResponder();
    if (!m_form)
        return;
    for (const auto& entry : *m_properties) {
        KPPropertyDescriptor* descriptor = m_form->propertyDescriptorByName(entry.first.string());
        if (!descriptor || !descriptor->propertyEditor())
            continue;
        descriptor->propertyEditor()->setPropertyValue(*descriptor, Value(m_form), entry.second.isNull() ? Value() : entry.second);
    }
}

void KPDynamicFormEditor::finish(bool success)
{
    // The completion handler runs after the dismissal, when the presenting side may have let go of
    // the editor; this reference keeps it alive until then.
    RefPtr<KPDynamicFormEditor> protect(this);
    RefPtr<ViewController> shown = navigationController() ? RefPtr<ViewController>(navigationController()) : RefPtr<ViewController>(this);
    shown->dismissViewController(true, [protect, success] {
        // Two dismissals can overlap, for example after a double tap, but the delegate and the
        // done call must run once. The delegate comes first, so it has handled the result before
        // the waiting side goes on.
        if (protect->m_finished)
            return;
        protect->m_finished = true;
        if (auto* delegate = dynamic_cast<KPDynamicFormEditorDelegate*>(protect->m_delegate.get()))
            delegate->dynamicFormEditorFinished(*protect, success);
        if (auto done = std::move(protect->m_done))
            done();
    });
}

void KPDynamicFormEditor::close()
{
    finish(true);
}

void KPDynamicFormEditor::cancel()
{
    finish(false);
}

void KPDynamicFormEditor::doSave()
{
    save();
}

size_t KPDynamicFormEditor::numberOfSections(TableView&)
{
    // An empty form still reports one section, for which numberOfRowsInSection finds no group and
    // answers 0.
    return std::max<size_t>(1, m_visiblePropertyDescriptors->count());
}

size_t KPDynamicFormEditor::numberOfRowsInSection(TableView&, size_t section)
{
    auto* group = groupAt(*m_visiblePropertyDescriptors, section);
    return group ? group->propertyDescriptors()->count() : 0;
}

RefPtr<TableViewCell> KPDynamicFormEditor::cellForRowAtIndexPath(TableView& table, IndexPath path)
{
    KPPropertyDescriptor* descriptor = propertyDescriptor(path);
    if (!descriptor || !descriptor->propertyEditor())
        return make<TableViewCell>();
    // Recorded before toForm fills the row, so a lookup by name already works while that happens.
    // Properties without an editor get a blank cell and no path.
    m_propToIndexPath->set(descriptor->name(), indexPathValue(path));
    RefPtr<TableViewCell> cell = table.dequeueReusableCellWithIdentifier(editorID(*descriptor->propertyEditor()));
    auto* row = dynamic_cast<KPDynamicFormEditor_Base*>(cell.get());
    if (!row)
        return make<TableViewCell>();
    row->toForm(*this, *descriptor, path);
    return cell;
}

String KPDynamicFormEditor::titleForHeaderInSection(TableView&, size_t section)
{
    auto* group = groupAt(*m_visiblePropertyDescriptors, section);
    if (!group || group->displayName().isEmpty())
        return {};
    // This test comes before alwaysShowDisplayName, so a name starting with "**" stays hidden even
    // for a group that asks for its title. Otherwise a group with a single row shows no title
    // unless it asks for one.
    if (trimmed(group->displayName()).startsWith("**"))
        return {};
    if (!group->alwaysShowDisplayName() && group->propertyDescriptors()->count() <= 1)
        return {};
    return group->displayName();
}

std::optional<double> KPDynamicFormEditor::heightForRowAtIndexPath(TableView&, IndexPath path)
{
    KPPropertyDescriptor* descriptor = propertyDescriptor(path);
    if (!descriptor || !descriptor->propertyEditor())
        return 44.0;
    const KPPropertyEditor& editor = *descriptor->propertyEditor();
    return editor.isExpandable() && isCellExpanded(path) ? editor.expandedHeight() : editor.defaultHeight();
}

String KPDynamicFormEditor::footerText(size_t section) const
{
    auto* group = groupAt(*m_visiblePropertyDescriptors, section);
    return group ? group->displayDescription() : String();
}

RefPtr<View> KPDynamicFormEditor::viewForFooterInSection(TableView& table, size_t section)
{
    String text = footerText(section);
    if (text.isEmpty())
        return nullptr;
    // The list grows before the reference below is taken, since resizing would invalidate it.
    // Asking for section 3 first makes four slots, and the other three stay null until needed.
    if (m_cachedFooters.size() <= section)
        m_cachedFooters.resize(section + 1);
    RefPtr<TextView>& footer = m_cachedFooters[section];
    if (!footer) {
        footer = make<TextView>();
        footer->setEditable(false);
        footer->setScrollEnabled(false);
        footer->setBackgroundColor(nullptr);
        footer->setTextColor(Color::create(0.24, 0.24, 0.26, 0.6));
        footer->setFont(Font::named("System", 17 - 3));
        footer->setTextContainerInset({ 2, 8, 0, 8 });
    }
    footer->setText(text);
    footer->setFrame({ {}, { table.bounds().size.width, 9999999 } });
    return footer;
}

std::optional<double> KPDynamicFormEditor::heightForFooterInSection(TableView& table, size_t section)
{
    // Measures the very view that will be shown, with its text and width already set, and adds 10
    // points. A section without a description gets no height of its own.
    RefPtr<View> footer = viewForFooterInSection(table, section);
    if (!footer)
        return std::nullopt;
    return footer->sizeThatFits({ table.bounds().size.width, 9999999 }).height + 10;
}

std::optional<IndexPath> KPDynamicFormEditor::willSelectRowAtIndexPath(TableView&, IndexPath path)
{
    KPPropertyDescriptor* descriptor = propertyDescriptor(path);
    if (!descriptor || !descriptor->propertyEditor())
        return std::nullopt;
    const KPPropertyEditor& editor = *descriptor->propertyEditor();
    // Expanding goes before selecting: an editor that is both just toggles its row, and the
    // nullopt keeps the table from selecting it.
    if (editor.isExpandable()) {
        setCellExpanded(path, !isCellExpanded(path));
        return std::nullopt;
    }
    if (editor.isSelectable())
        return path;
    return std::nullopt;
}

void KPDynamicFormEditor::didSelectRowAtIndexPath(TableView& table, IndexPath path)
{
    KPPropertyDescriptor* descriptor = propertyDescriptor(path);
    if (!descriptor || !descriptor->propertyEditor() || !descriptor->propertyEditor()->isSelectable())
        return;
    RefPtr<TableViewCell> cell = cellForRowAtIndexPath(table, path);
    // The row's cell carries out the selection; a plain cell, returned when no row class matches,
    // fails the cast and nothing happens.
    if (auto* row = dynamic_cast<KPDynamicFormEditor_Base*>(cell.get()))
        row->handleSelection(*this, path);
}
