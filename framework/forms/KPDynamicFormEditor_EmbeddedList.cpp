/*
 * Embeds a whole list editor in a form row and records what the user does in it. toForm sets it up
 * in one of two ways: an EmbeddedList editor gives an editable list with an add button and perhaps
 * a menu, a Choice editor a read-only list whose checked items form the value. The list editor
 * reports back to the row as its delegate; the row records changes of the list or selection and
 * passes the other events, and list changes too, to the property editor's own delegate through
 * passedOn. Filling the row for a new property also runs the list editor's appearance calls,
 * because no container does it.
 */
#include "forms/KPDynamicFormEditor_EmbeddedList.h"

#include "forms/KPDynamicFormEditor.h"
#include "forms/KPPropertyDescriptor.h"
#include "forms/KPPropertyEditor_Choice.h"
#include "forms/KPPropertyEditor_EmbeddedList.h"
#include "runtime/Array.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Log.h"
#include "ui/AlertAction.h"
#include "ui/AlertController.h"
#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/Menu.h"
#include "ui/MenuAction.h"
#include "ui/PopoverPresentationController.h"
#include "ui/TableView.h"
#include "utilities/KPChoice.h"
#include "viewers/KPDataDescriptor.h"
#include "viewers/KPListEditor.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPDynamicFormEditor_EmbeddedList)

namespace {

// The data type given to the list editor when it shows a Choice editor's choices; an EmbeddedList
// editor supplies its own.
constexpr int64_t choiceDataType = 35;

} // namespace

KPDynamicFormEditor_EmbeddedList::KPDynamicFormEditor_EmbeddedList()
    : KPDynamicFormEditor_Base("embeddedListEditor")
    , m_addButton(make<Button>())
    , m_menuButton(make<Button>())
    , m_contentPanel(make<View>())
    , m_listEditor(KPListEditor::newInstance())
{
    m_addButton->setTitle("+");
    m_addButton->setAccessibilityIdentifier("btnAddElement");
    // The row owns the button, so the handler holds the row weakly to avoid a cycle.
    m_addButton->addTarget([weakSelf = WeakPtr<KPDynamicFormEditor_EmbeddedList>(this)](Control&) {
        if (RefPtr<KPDynamicFormEditor_EmbeddedList> self = weakSelf.strongRef())
            self->addElement();
    },
        ControlEvent::TouchUpInside);
    m_menuButton->setAccessibilityIdentifier("btnListMenu");
    m_menuButton->setHidden(true);
    m_menuButton->addTarget([weakSelf = WeakPtr<KPDynamicFormEditor_EmbeddedList>(this)](Control&) {
        if (RefPtr<KPDynamicFormEditor_EmbeddedList> self = weakSelf.strongRef())
            self->showMenu();
    },
        ControlEvent::TouchUpInside);
    m_contentPanel->setClipsToBounds(true);
    contentView().addSubview(m_addButton);
    contentView().addSubview(m_menuButton);
    contentView().addSubview(m_contentPanel);
    m_listEditor->setEmbedded(true);
    m_listEditor->setDelegate(this);
    m_listEditor->setRightDetail(true);
    // Asking for the view here makes sure it exists before the table view is configured and the
    // view is added to the panel.
    m_listEditor->view();
    m_listEditor->tableView().setRowHeight(32);
    m_listEditor->tableView().setEditing(true);
    m_contentPanel->addSubview(m_listEditor->view());
}

KPDynamicFormEditor_EmbeddedList::~KPDynamicFormEditor_EmbeddedList() = default;

void KPDynamicFormEditor_EmbeddedList::addElement()
{
    m_listEditor->addNewElement();
}

void KPDynamicFormEditor_EmbeddedList::toForm(KPDynamicFormEditor& editor, KPPropertyDescriptor& descriptor, IndexPath path)
{
    KPDynamicFormEditor_Base::toForm(editor, descriptor, path);
    // A row can be filled by a form other than the one it last belonged to. The list editor is
    // then moved, so that its parent is the form that shows it; refilling from the same form
    // leaves it in place.
    if (m_listEditor->parentViewController().get() != &editor) {
        m_listEditor->removeFromParentViewController();
        editor.addChildViewController(m_listEditor);
    }
    // Lists of both kinds share the reuse identifier: every fill sets each state it depends on, so a row
    // that showed fixed choices edits a list again.
    KPPropertyEditor* kind = descriptor.propertyEditor().get();
    auto* embedded = dynamic_cast<KPPropertyEditor_EmbeddedList*>(kind);
    auto* choice = embedded ? nullptr : dynamic_cast<KPPropertyEditor_Choice*>(kind);
    // Only an EmbeddedList editor allows editing. For any other kind the list is read-only, out of
    // editing mode and without the add button.
    m_listEditor->setReadOnly(!embedded);
    m_listEditor->tableView().setEditing(bool(embedded));
    m_addButton->setHidden(!embedded);
    // The menu is null for other kinds of editor or when none is set, and the button is then
    // hidden with an empty title.
    m_menu = embedded ? Value(embedded->menu()).asRef<Menu>() : nullptr;
    m_menuButton->setHidden(!m_menu);
    m_menuButton->setTitle(m_menu ? m_menu->title() : String());
    if (embedded) {
        // The data type is set, and its descriptor requested, before the list comes in. Type 0
        // skips the request.
        m_listEditor->setDataType(embedded->dataType());
        if (embedded->dataType() != 0)
            m_listEditor->dataDescriptorForType(embedded->dataType());
        m_listEditor->setList(editor.propertyValue(descriptor).asArray());
    } else if (choice) {
        m_listEditor->setDataType(choiceDataType);
        m_listEditor->dataDescriptorForType(choiceDataType);
        m_listEditor->setList(choice->choices().get());
    } else {
        Log::write("Unsupported property editor: %@", { kind ? kind->classInfo().name() : String() });
        m_listEditor->setList(nullptr);
    }
    // The embedded list is a child screen that no container brings on screen: it starts (and its owner
    // hears it start) once for each property the row shows.
    if (m_startedFor != &descriptor) {
        // Noted before the transition calls: they can reach the owner's delegate, and a refill of
        // the same property from there must not start the list a second time.
        m_startedFor = &descriptor;
        m_listEditor->beginAppearanceTransition(true, false);
        m_listEditor->endAppearanceTransition(true, false);
    }
    setNeedsLayout();
}

void KPDynamicFormEditor_EmbeddedList::prepareForReuse()
{
    KPDynamicFormEditor_Base::prepareForReuse();
    // Checked items belong to the property shown before and would otherwise carry over to the next
    // one. Clearing m_startedFor makes the next fill start the list again, even for the same
    // property.
    m_listEditor->selectedItems()->removeAll();
    m_startedFor = nullptr;
}

std::vector<String> KPDynamicFormEditor_EmbeddedList::shownItems() const
{
    std::vector<String> items;
    for (size_t row = 0; row < m_listEditor->list()->count(); ++row) {
        Value element = m_listEditor->list()->at(row);
        // A KPChoice gives its name directly; any other element gives the title the list editor
        // shows for its row.
        auto* choice = element.as<KPChoice>();
        items.push_back(choice ? choice->name() : m_listEditor->rowText(IndexPath { 0, row }).title);
    }
    return items;
}

void KPDynamicFormEditor_EmbeddedList::changePropertyValue(KPPropertyDescriptor&, const Value& value)
{
    // The property's value here is a list, so a single value is wrapped: 5 becomes an array
    // holding just 5. The list editor and the record then receive the same list.
    RefPtr<Array> list = value.isArray() ? RefPtr<Array>(value.asArray()) : Array::create({ value });
    m_listEditor->setList(list.get());
    record(Value(list));
}

void KPDynamicFormEditor_EmbeddedList::showMenu()
{
    RefPtr<KPDynamicFormEditor> form = editor();
    if (!m_menu || !form)
        return;
    auto sheet = AlertController::create(m_menu->title(), String(), AlertController::Style::ActionSheet);
    for (const RefPtr<MenuElement>& element : m_menu->children()) {
        // Children that are not plain actions, such as nested menus, are left out, and so are
        // actions with the Hidden attribute.
        RefPtr<MenuAction> command(dynamic_cast<MenuAction*>(element.get()));
        if (!command || (command->attributes() & MenuAction::Hidden))
            continue;
        // The handler keeps its own reference to the command, so the command outlives a refill
        // that replaces m_menu while the sheet is open.
        sheet->addAction(AlertAction::create(command->title(), AlertAction::Style::Default, [command](AlertAction&) { command->perform(); }));
    }
    sheet->addAction(AlertAction::create("Cancel", AlertAction::Style::Cancel));
    sheet->setModalPresentationStyle(ModalPresentationStyle::Popover);
    // The popover gets its anchor before it is presented, so that it points at the menu button.
    sheet->popoverPresentationController()->setSourceView(m_menuButton.get());
    sheet->popoverPresentationController()->setSourceRect(m_menuButton->bounds());
    form->presentViewController(sheet, true);
}

KPListEditorDelegate* KPDynamicFormEditor_EmbeddedList::passedOn() const
{
    // The owner is looked up at each call from the property the row shows now, so a reused row
    // does not report to an earlier owner. The result is null without a property, for other kinds
    // of editor, and when the delegate is not a KPListEditorDelegate.
    KPPropertyDescriptor* descriptor = propertyDescriptor();
    KPPropertyEditor* kind = descriptor ? descriptor->propertyEditor().get() : nullptr;
    if (auto* embedded = dynamic_cast<KPPropertyEditor_EmbeddedList*>(kind))
        return dynamic_cast<KPListEditorDelegate*>(embedded->listEditorDelegate().get());
    if (auto* choice = dynamic_cast<KPPropertyEditor_Choice*>(kind))
        return dynamic_cast<KPListEditorDelegate*>(choice->listEditorDelegate().get());
    return nullptr;
}

void KPDynamicFormEditor_EmbeddedList::listEditorSelectionChanged(KPListEditor&, Array& selectedItems)
{
    KPPropertyDescriptor* descriptor = propertyDescriptor();
    // Checked items make up the value only for a Choice editor; for an EmbeddedList editor the
    // value is the list itself, and a selection changes nothing.
    if (!descriptor || !dynamic_cast<KPPropertyEditor_Choice*>(descriptor->propertyEditor().get()))
        return;
    auto values = Array::create();
    for (const Value& item : selectedItems.items()) {
        auto* choice = item.as<KPChoice>();
        if (!choice)
            continue;
        Value value = choice->value();
        // A choice without a usable value is recorded by its name. Checking 1 "One" and nil
        // "Other" records 1 and "Other"; with nothing checked an empty array is recorded, not nil.
        bool named = value.isNil() || value.isNull() || value.description().isEmpty();
        values->append(named ? Value(choice->name()) : value);
    }
    record(Value(values));
}

void KPDynamicFormEditor_EmbeddedList::listEditorDirtyChanged(KPListEditor& listEditor, bool dirty)
{
    // A copy is recorded, so further edits in the list editor do not alter a value already handed
    // over. Turning clean again records nothing. The owner is told last and so finds the change
    // already recorded.
    if (dirty)
        record(Value(listEditor.list()->copy()));
    if (auto* owner = passedOn())
        owner->listEditorDirtyChanged(listEditor, dirty);
}

// The list stays dirty after its first change: each later change is recorded as it comes.
void KPDynamicFormEditor_EmbeddedList::listEditorListChanged(KPListEditor& listEditor)
{
    // Limited to EmbeddedList editors, because a Choice editor's list holds the available choices
    // and not the value.
    if (dynamic_cast<KPPropertyEditor_EmbeddedList*>(propertyDescriptor() ? propertyDescriptor()->propertyEditor().get() : nullptr))
        record(Value(listEditor.list()->copy()));
    if (auto* owner = passedOn())
        owner->listEditorListChanged(listEditor);
}

void KPDynamicFormEditor_EmbeddedList::listEditorFinished(KPListEditor& listEditor, bool saved)
{
    // Nothing is recorded here, saved or not, since each change was recorded when it happened.
    if (auto* owner = passedOn())
        owner->listEditorFinished(listEditor, saved);
}

void KPDynamicFormEditor_EmbeddedList::listEditorWillStart(KPListEditor& listEditor)
{
    if (auto* owner = passedOn())
        owner->listEditorWillStart(listEditor);
}

void KPDynamicFormEditor_EmbeddedList::listEditorStarted(KPListEditor& listEditor)
{
    if (auto* owner = passedOn())
        owner->listEditorStarted(listEditor);
}

void KPDynamicFormEditor_EmbeddedList::listEditorEditWillStart(KPListEditor& listEditor, const Value& data, ViewController& screen, KPDataDescriptor& presenter)
{
    // The screen and presenter are passed by reference, so whatever the owner sets on them applies
    // to the very objects the list editor is using.
    if (auto* owner = passedOn())
        owner->listEditorEditWillStart(listEditor, data, screen, presenter);
}

void KPDynamicFormEditor_EmbeddedList::layoutSubviews()
{
    KPDynamicFormEditor_Base::layoutSubviews();
    m_addButton->setFrame({ { bounds().size.width - 16 - 44, 0 }, { 44, 44 } });
    // The menu button keeps its place left of the add button with a gap of 8: in a row 320 wide it
    // spans 192 to 252 and the add button 260 to 304.
    m_menuButton->setFrame({ { bounds().size.width - 16 - 44 - 8 - 60, 0 }, { 60, 44 } });
    Rect panel { { 0, 44 }, { bounds().size.width, std::max(0.0, bounds().size.height - 44) } };
    m_contentPanel->setFrame(panel);
    // The list view fills the panel and is placed in the panel's coordinates, so its origin is
    // zero and not 44. In a row of 44 or less the panel's height is 0 and clipping hides the list.
    m_listEditor->view()->setFrame({ {}, panel.size });
}
