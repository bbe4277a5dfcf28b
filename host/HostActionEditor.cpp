/*
 * Lets a person change one action's name, icon and task values in a grouped table, working on a
 * copy that the caller supplies. The table caches no rows: each data source call derives them from
 * m_action again, so a change shows once reloadData has run. A tap goes through
 * didSelectRowAtIndexPath to a prompt or a further editor, and the outcome comes back in a
 * callback here. Task values pass through a separate form and reach the copy only if that form
 * ends in success. Save and cancel both lead to finish, which reports to the caller at most once.
 */
#include "HostActionEditor.h"

#include "engine/KPTask.h"
#include "engine/KPTasks.h"
#include "forms/KPDynamicFormEditor.h"
#include "forms/KPForm.h"
#include "forms/KPPropertyDescriptor.h"
#include "forms/KPPropertyDescriptorGroup.h"
#include "forms/KPPropertyEditor.h"
#include "model/KPAction.h"
#include "runtime/Array.h"
#include "runtime/ClassBuilder.h"
#include "ui/AlertController.h"
#include "ui/BarButtonItem.h"
#include "ui/DeviceProfile.h"
#include "ui/Label.h"
#include "ui/NavigationController.h"
#include "ui/NavigationItem.h"
#include "ui/TableViewCell.h"
#include "ui/TextField.h"
#include "utilities/UIAlertControllerExtended.h"
#include "viewers/KPActionIconEditor.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(HostActionEditor)

namespace {

// The action's own rows come first: its name and its icon.
constexpr size_t actionSection = 0;
constexpr size_t nameRow = 0;
constexpr size_t iconRow = 1;

// Every property of the form, by its descriptor, with the editor that reads and writes it.
void forEachProperty(const Array& groups, const std::function<void(KPPropertyDescriptor&, KPPropertyEditor&)>& visit)
{
    for (const auto& element : groups) {
        auto* group = element.as<KPPropertyDescriptorGroup>();
        // The descriptor list is dereferenced by the inner loop, so a group without one has to be
        // passed over here.
        if (!group || !group->propertyDescriptors())
            continue;
        for (const auto& item : *group->propertyDescriptors()) {
            auto* descriptor = item.as<KPPropertyDescriptor>();
            if (descriptor && descriptor->propertyEditor())
                visit(*descriptor, *descriptor->propertyEditor());
        }
    }
}

} // namespace

HostActionEditor::HostActionEditor(RefPtr<KPAction> copy, Finished finished)
    : TableViewController(TableView::Style::Grouped)
    , m_action(std::move(copy))
    , m_finished(std::move(finished))
{
    setTitle("Edit Action");
}

HostActionEditor::~HostActionEditor() = default;

bool HostActionEditor::present(ViewController& parent, RefPtr<KPAction> copy, Finished finished)
{
    // The other methods use m_action without a null check, so an editor put on screen has to have
    // an action.
    if (!copy)
        return false;
    auto editor = make<HostActionEditor>(std::move(copy), std::move(finished));
    auto navigation = NavigationController::create(editor);
    if (DeviceProfile::current().idiom == UserInterfaceIdiom::Pad)
        navigation->setModalPresentationStyle(ModalPresentationStyle::FormSheet);
    navigation->setModalInPresentation(true);
    return parent.presentViewController(navigation, true);
}

void HostActionEditor::viewDidLoad()
{
    TableViewController::viewDidLoad();
    tableView().setDataSource(this);
    tableView().setDelegate(this);
    // The buttons belong to this controller's navigation item. A strong reference in their
    // handlers would form a cycle and keep the editor alive for good; the weak one is made strong
    // just for the length of a tap.
    WeakPtr<HostActionEditor> weakSelf(this);
    navigationItem().setLeftBarButtonItem(BarButtonItem::withTitle("Cancel", BarButtonItem::Style::Plain, [weakSelf](BarButtonItem&) {
        if (RefPtr<HostActionEditor> self = weakSelf.strongRef())
            self->cancel();
    }));
    navigationItem().setRightBarButtonItem(BarButtonItem::withTitle("Save", BarButtonItem::Style::Done, [weakSelf](BarButtonItem&) {
        if (RefPtr<HostActionEditor> self = weakSelf.strongRef())
            self->save();
    }));
}

// Elements that are not KPTasks are dropped, so section numbers follow this filtered list and not
// the positions in allWorkflows. A null list gives an empty result, which leaves the table with
// the action's own section alone.
std::vector<RefPtr<KPTasks>> HostActionEditor::workflows() const
{
    std::vector<RefPtr<KPTasks>> found;
    if (RefPtr<Array> all = m_action->allWorkflows()) {
        for (const auto& element : *all) {
            if (auto* workflow = element.as<KPTasks>())
                found.emplace_back(workflow);
        }
    }
    return found;
}

std::vector<RefPtr<KPTask>> HostActionEditor::tasksInSection(size_t section) const
{
    std::vector<RefPtr<KPTask>> tasks;
    auto all = workflows();
    // Section n stands for workflow n - 1, as section 0 is the action itself. With two workflows,
    // sections 1 and 2 read entries 0 and 1, and section 3 gives no tasks. Testing for section 0
    // first keeps section - 1 from wrapping round to a huge index.
    if (section == actionSection || section > all.size() || !all[section - 1]->tasks())
        return tasks;
    for (const auto& element : *all[section - 1]->tasks()) {
        if (auto* task = element.as<KPTask>())
            tasks.emplace_back(task);
    }
    return tasks;
}

size_t HostActionEditor::numberOfSections(TableView&)
{
    return 1 + workflows().size();
}

size_t HostActionEditor::numberOfRowsInSection(TableView&, size_t section)
{
    // The 2 has to agree with nameRow and iconRow; a further row of the action's own needs a
    // higher count here and a branch in both cellForRowAtIndexPath and didSelectRowAtIndexPath.
    return section == actionSection ? 2 : tasksInSection(section).size();
}

String HostActionEditor::titleForHeaderInSection(TableView&, size_t section)
{
    if (section == actionSection)
        return "Action";
    auto all = workflows();
    if (section > all.size())
        return {};
    const auto& workflow = all[section - 1];
    // A workflow without a name of its own is headed by the name of its type, so its section still
    // has a title.
    return workflow->displayName().isEmpty() ? KPTasks::displayNameForTasksType(workflow->tasksType()) : workflow->displayName();
}

RefPtr<TableViewCell> HostActionEditor::cellForRowAtIndexPath(TableView&, IndexPath path)
{
    // Each request makes a new cell, so no text from another row can linger: the icon row and the
    // task rows can leave the detail label unset.
    auto cell = make<TableViewCell>(TableViewCell::Style::Value1, String());
    if (path.section == actionSection) {
        cell->textLabel().setText(path.row == nameRow ? "Name" : "Icon");
        if (path.row == nameRow)
            cell->detailTextLabel().setText(m_action->name());
        return cell;
    }
    auto tasks = tasksInSection(path.section);
    if (path.row < tasks.size())
        cell->textLabel().setText(tasks[path.row]->displayTitle());
    return cell;
}

void HostActionEditor::didSelectRowAtIndexPath(TableView& table, IndexPath path)
{
    table.deselectRowAtIndexPath(path, true);
    if (path.section == actionSection) {
        if (path.row == nameRow)
            editName();
        else if (path.row == iconRow)
            editIcon();
        return;
    }
    auto tasks = tasksInSection(path.section);
    // The local vector keeps a reference to the task during the call; editTask then stores its own
    // for as long as the form is open.
    if (path.row < tasks.size())
        editTask(*tasks[path.row]);
}

void HostActionEditor::editName()
{
    WeakPtr<HostActionEditor> weakSelf(this);
    auto prompt = UIAlertControllerExtended::promptWithTitle("Name", "The action's name",
        [weakSelf](AlertController& alert, int32_t option) {
            RefPtr<HostActionEditor> self = weakSelf.strongRef();
            // The prompt may outlive the editor, so self is tested before anything else. The check
            // for text fields guards the access to index 0 below.
            if (!self || option != UIAlertControllerExtended::OptionOK || alert.textFields().empty())
                return;
            String typed = alert.textFields()[0]->text().trimmed();
            // A name that is empty after trimming counts as no answer, and the action keeps the
            // name it had.
            if (typed.isEmpty())
                return;
            self->m_action->setName(typed);
            self->tableView().reloadData();
        },
        UIAlertControllerExtended::OptionOK | UIAlertControllerExtended::OptionCancel, false, m_action->name());
    presentViewController(prompt, true);
}

void HostActionEditor::editIcon()
{
    KPActionIconEditor::execute(this, m_action.get(), this, true);
}

void HostActionEditor::actionIconEditorFinished(KPActionIconEditor&, bool)
{
    // The saved flag is not needed: the rows are read from m_action again, which gives the right
    // table whether or not the icon changed.
    tableView().reloadData();
}

void HostActionEditor::editTask(KPTask& task)
{
    RefPtr<Array> groups = task.propertyDescriptors();
    // A task with no descriptors has nothing to put in a form, so tapping its row opens nothing.
    if (!groups || !groups->count())
        return;
    // The form holds the task's values while it is edited; they go back into the task on Save.
    auto form = KPForm::formWithPropertyDescriptors(*groups);
    form->setTitle(task.displayTitle());
    // Each value is read from the task and written to the form by the same property editor.
    // dynamicFormEditorFinished walks the same groups in the opposite direction, so a property
    // carried over here is also carried back.
    forEachProperty(*form->propertyDescriptorGroups(), [&](KPPropertyDescriptor& descriptor, KPPropertyEditor& editor) {
        editor.setPropertyValue(descriptor, Value(form), editor.propertyValue(descriptor, Value(RefPtr<KPTask>(&task))));
    });
    auto editor = KPDynamicFormEditor::newInstance();
    editor->setDelegate(RefPtr<Object>(this));
    editor->setForm(form);
    // The form's callback brings only the editor and a flag, so the task and its form are
    // remembered here, before presenting. If presenting fails, both are cleared again, since no
    // callback is due for a form that was never shown.
    m_editedTask = RefPtr<KPTask>(&task);
    m_taskForm = form;
    auto navigation = NavigationController::create(editor);
    navigation->setModalPresentationStyle(
        DeviceProfile::current().idiom == UserInterfaceIdiom::Pad ? ModalPresentationStyle::FormSheet : ModalPresentationStyle::FullScreen);
    navigation->setModalInPresentation(true);
    if (!presentViewController(navigation, true)) {
        m_editedTask = nullptr;
        m_taskForm = nullptr;
    }
}

void HostActionEditor::dynamicFormEditorFinished(KPDynamicFormEditor&, bool success)
{
    // Both fields are emptied before the outcome is looked at, so a dismissed form leaves nothing
    // behind and a repeated callback finds no task and returns.
    RefPtr<KPTask> task = std::exchange(m_editedTask, nullptr);
    RefPtr<KPForm> form = std::exchange(m_taskForm, nullptr);
    if (!success || !task || !form)
        return;
    forEachProperty(*form->propertyDescriptorGroups(), [&](KPPropertyDescriptor& descriptor, KPPropertyEditor& editor) {
        editor.setPropertyValue(descriptor, Value(task), editor.propertyValue(descriptor, Value(form)));
    });
    // A task's row shows its displayTitle, which may depend on the values just written.
    tableView().reloadData();
}

void HostActionEditor::save()
{
    finish(m_action);
}

void HostActionEditor::cancel()
{
    finish(nullptr);
}

void HostActionEditor::finish(RefPtr<KPAction> edited)
{
    // An empty m_finished means the editor has already ended or was given no callback. A second
    // tap on Save while the dismissal is still animating therefore stops here.
    if (!m_finished)
        return;
    // The callback moves to a local that the completion captures by value together with the edited
    // action, so the completion does not need this editor to be alive still.
    Finished finished = std::exchange(m_finished, nullptr);
    // The controller to dismiss is the navigation controller that present wrapped round the
    // editor; an editor shown without one dismisses itself.
    RefPtr<ViewController> shown = navigationController() ? RefPtr<ViewController>(navigationController()) : RefPtr<ViewController>(this);
    shown->dismissViewController(true, [finished, edited] { finished(edited); });
}
