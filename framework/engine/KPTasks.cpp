/*
 * Keeps a workflow's ordered task list and answers questions about it, from the workflow a task
 * belongs to up to its place in the nested whole. Edits go through a few helpers that place an
 * element and then give the task the list's action and parent task, so membership and links change
 * together. Deep walks visit the list in order and hand over to each control-flow task for its
 * nested blocks. Loading and copying run through the field table, which holds neither link, so a
 * loaded list has to be linked before upward lookups work.
 */
#include "engine/KPTasks.h"

#include "engine/KPLocalActionContext.h"
#include "engine/KPTask.h"
#include "model/KPAction.h"
#include "model/KPOpaqueRecord.h"
#include "model/KPFieldTableBuilder.h"
#include "runtime/Array.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Dictionary.h"
#include "tasks/flow/KPTask_ControlFlow.h"
#include "tasks/flow/KPTask_ControlFlowBlockEnd.h"
#include "tasks/flow/KPTask_ControlFlowBlockStart.h"
#include <algorithm>
#include <mutex>

using namespace Orvex;

// The uid is read through uid(), so the fixed names of some types take the place of the field.
// Loading goes through setTasks and cloning through copyTasks, because the list needs more than a
// plain assignment in both cases.
ORVEX_DEFINE_CLASS(KPTasks,
    KPFieldTableBuilder table(b);
    table.field<&KPTasks::m_tasks>("tasks").setter<&KPTasks::setTasks>().copyWith<&KPTasks::copyTasks>();
    table.field<&KPTasks::m_uid>("uid").getter<&KPTasks::uid>();
    table.field<&KPTasks::m_displayName>("displayName").expanded();
    table.field<&KPTasks::m_displayNameSuffix>("displayNameSuffix");
    table.field<&KPTasks::m_tasksType>("tasksType");
    table.field<&KPTasks::m_disabled>("disabled");
    table.field<&KPTasks::m_networkPreference>("networkPreference");
    table.field<&KPTasks::m_priority>("priority");
    table.field<&KPTasks::m_includeInMenu>("includeInMenu");
    table.field<&KPTasks::m_boundVariables>("boundVariables");
    table.field<&KPTasks::m_arguments>("arguments");
    table.field<&KPTasks::m_outputArguments>("outputArguments");
    b.conforms(KPSerializableProtocols::serializable))

static int64_t positionOf(const Array& list, const KPTask* task);

namespace {

// Guards s_workflowBeingEdited; both accessors take it.
std::mutex s_workflowBeingEditedLock;
RefPtr<KPTasks> s_workflowBeingEdited;

bool isBlockMarker(const KPTask& task)
{
    return task.isKindOf(KPTask_ControlFlowBlockStart::staticClass())
        || task.isKindOf(KPTask_ControlFlowBlockEnd::staticClass());
}

// Null for an ordinary task. The class test is what makes the static_cast valid, so it must stay
// even though the task already calls itself control flow.
const KPTask_ControlFlow* controlFlowOf(const KPTask& task)
{
    if (!task.isControlFlowTask() || !task.isKindOf(KPTask_ControlFlow::staticClass()))
        return nullptr;
    return static_cast<const KPTask_ControlFlow*>(&task);
}

} // namespace

KPTasks::KPTasks() : m_tasks(Array::create())
{
}

KPTasks::~KPTasks() = default;

RefPtr<KPTasks> KPTasks::tasksWithTaskArray(const std::vector<RefPtr<KPTask>>& tasks)
{
    auto workflow = make<KPTasks>();
    for (const auto& task : tasks)
        workflow->addTask(task);
    return workflow;
}

// Matches single types only: a combination such as 9 (1 and 8) has no name and gives null.
String KPTasks::displayNameForTasksType(int64_t tasksType)
{
    switch (tasksType) {
    case 1:
        return "Main Workflow";
    case 4:
        return "Installation Workflow";
    case 8:
        return "Background Workflow";
    case 16:
        return "Menu/Utility Workflow";
    case 32:
        return "Clear Glance";
    case 128:
        return "Widget Workflow";
    case 256:
        return "Drop Workflow";
    case 512:
        return "iMessage Workflow";
    case 1024:
        return "Siri Workflow";
    case 2048:
        return "Location Workflow";
    default:
        return {};
    }
}

// Climbs to the outermost ancestor first, since a nested task is not in a top-level list itself,
// then looks for that ancestor by identity in the action's workflows. A task without a KPAction
// gives null.
RefPtr<KPTasks> KPTasks::rootTasksForTask(const KPTask& task)
{
    RefPtr<KPTask> top(const_cast<KPTask*>(&task));
    while (RefPtr<KPTask> parent = top->parentTask())
        top = parent;
    RefPtr<Object> owner = task.action();
    auto* action = owner ? dynamic_cast<KPAction*>(owner.get()) : nullptr;
    if (!action)
        return nullptr;
    // A workflow that is absent simply does not hold the task, so the search moves on.
    auto holds = [&](const RefPtr<KPTasks>& workflow) {
        return workflow && positionOf(*workflow->tasks(), top.get()) >= 0;
    };
    if (auto main = action->runtimeTasks(); holds(main))
        return main;
    if (auto installation = action->initializationTasks(); holds(installation))
        return installation;
    if (RefPtr<Array> workflows = action->workflows()) {
        for (const auto& element : *workflows) {
            RefPtr<KPTasks> workflow = element.as<KPTasks>();
            if (holds(workflow))
                return workflow;
        }
    }
    return nullptr;
}

RefPtr<KPTasks> KPTasks::tasksForTask(const KPTask& task)
{
    if (RefPtr<KPTask> parent = task.parentTask())
        return parent->subTasksForTask(&task);
    return rootTasksForTask(task);
}

// The reference is copied under the lock, so the caller's workflow stays alive even if another
// thread sets a new one straight after.
RefPtr<KPTasks> KPTasks::workflowBeingEdited()
{
    std::lock_guard lock(s_workflowBeingEditedLock);
    return s_workflowBeingEdited;
}

void KPTasks::setWorkflowBeingEdited(RefPtr<KPTasks> workflow)
{
    std::lock_guard lock(s_workflowBeingEditedLock);
    s_workflowBeingEdited = std::move(workflow);
}

// Without a context the name is used as written. A name that expands to nothing falls through to
// the name of the type, so macros without a value do not leave a blank title.
String KPTasks::expandedDisplayName() const
{
    if (!m_displayName.isEmpty()) {
        RefPtr<Object> owner = action();
        auto* owningAction = owner ? dynamic_cast<KPAction*>(owner.get()) : nullptr;
        RefPtr<KPLocalActionContext> context = owningAction ? owningAction->actionContext() : nullptr;
        String expanded = context ? context->expandMacro(m_displayName) : m_displayName;
        if (!expanded.isEmpty())
            return expanded;
    }
    return displayNameForTasksType(m_tasksType);
}

bool KPTasks::isBoundToVariable(const String& name, const String& family) const
{
    RefPtr<Object> owner = action();
    auto* owningAction = owner ? dynamic_cast<KPAction*>(owner.get()) : nullptr;
    String actionFamily = owningAction ? owningAction->family() : String();
    // A null and an empty family count as equal; two families that are not both empty must match
    // exactly.
    bool sameFamily = actionFamily.isEmpty() && family.isEmpty() ? true : actionFamily == family;
    if (!sameFamily || !m_boundVariables)
        return false;
    return std::any_of(m_boundVariables->begin(), m_boundVariables->end(), [&](const Value& bound) { return bound.isEqual(name); });
}

// For types 1, 4, 8 and 32 a uid that was set is ignored here, though the field keeps it and
// ownUid still returns it.
String KPTasks::uid() const
{
    switch (m_tasksType) {
    case 1:
        return "main";
    case 4:
        return "installation";
    case 8:
        return "background";
    case 32:
        return "clearGlance";
    default:
        return m_uid;
    }
}

// The editing methods change m_tasks in place and never test it for null, so it must always be a
// mutable array. A mutable argument is taken over without a copy and is then shared with whoever
// else holds it. The tasks' links are not touched.
void KPTasks::setTasks(RefPtr<Array> tasks)
{
    if (!tasks)
        m_tasks = Array::create();
    else
        m_tasks = tasks->isMutable() ? std::move(tasks) : tasks->mutableCopy();
}

void KPTasks::setAction(Object* action)
{
    m_action = action;
    for (const auto& element : *m_tasks) {
        if (auto* task = element.as<KPTask>())
            task->setAction(action);
    }
}

RefPtr<KPTask> KPTasks::parentTask() const
{
    return m_parentTask.strongRef();
}

void KPTasks::setParentTask(KPTask* parent)
{
    m_parentTask = parent;
    for (const auto& element : *m_tasks) {
        if (auto* task = element.as<KPTask>())
            task->setParentTask(parent);
    }
}

// Control-flow tasks get both links in one linkTo call in place of the two setters. Elements that
// are not tasks have no links and are passed over.
void KPTasks::linkTasks(Object* action, KPTask* parent)
{
    m_action = action;
    m_parentTask = parent;
    for (const auto& element : *m_tasks) {
        auto* task = element.as<KPTask>();
        if (!task)
            continue;
        if (task->isControlFlowTask() && task->isKindOf(KPTask_ControlFlow::staticClass())) {
            static_cast<KPTask_ControlFlow*>(task)->linkTo(action, parent);
        } else {
            task->setAction(action);
            task->setParentTask(parent);
        }
    }
}

// Run after a task enters the list. If the list has no action or parent yet, the task's links
// become null, and a later setAction, setParentTask or linkTasks fills them in.
void KPTasks::adopt(KPTask& task) const
{
    task.setAction(action().get());
    task.setParentTask(parentTask().get());
}

// A negative index or one at or past the end appends, so callers need no range check: in a list of
// three, both -1 and 3 add at the end.
void KPTasks::insertElement(Value element, int64_t index)
{
    if (index < 0 || static_cast<uint64_t>(index) >= m_tasks->count())
        m_tasks->append(std::move(element));
    else
        m_tasks->insert(std::move(element), static_cast<size_t>(index));
}

// Compares identity, not content, and returns the first place found or -1. Callers test for a
// negative result, unlike those of deepIndexOfTask, which get notFound.
static int64_t positionOf(const Array& list, const KPTask* task)
{
    for (size_t i = 0; i < list.count(); ++i) {
        if (list[i].object() == task)
            return static_cast<int64_t>(i);
    }
    return -1;
}

void KPTasks::addTask(const RefPtr<KPTask>& task)
{
    if (!task)
        return;
    m_tasks->append(task);
    adopt(*task);
}

void KPTasks::insertTask(const RefPtr<KPTask>& task, int64_t index)
{
    if (!task)
        return;
    insertElement(task, index);
    adopt(*task);
}

// The index counts in the list after the task is taken out. With A, B, C, moving A to 1 gives B,
// A, C, and moving it to 2 gives B, C, A. The links stay as they are, since the task does not
// leave the list.
void KPTasks::moveTask(const RefPtr<KPTask>& task, int64_t index)
{
    int64_t position = task ? positionOf(*m_tasks, task.get()) : -1;
    if (position < 0)
        return;
    m_tasks->remove(static_cast<size_t>(position));
    insertElement(task, index);
}

// Removes the first occurrence and clears both links, so the task no longer points to a workflow
// it has left. A task that is not in the list keeps its links.
void KPTasks::removeTask(const RefPtr<KPTask>& task)
{
    int64_t position = task ? positionOf(*m_tasks, task.get()) : -1;
    if (position < 0)
        return;
    m_tasks->remove(static_cast<size_t>(position));
    task->setAction(nullptr);
    task->setParentTask(nullptr);
}

// Replaces the element at the index; with an index out of range the task is appended and nothing
// removed. Replacing the last of three leaves two elements, so insertTask sees index 2 as the end
// and appends, which is the same place.
void KPTasks::updateTask(const RefPtr<KPTask>& task, int64_t index)
{
    if (!task)
        return;
    if (index >= 0 && static_cast<uint64_t>(index) < m_tasks->count()) {
        // This copy keeps the old task alive after its removal, so its links can still be cleared.
        // Clearing before the insertion matters when old and new are the same task, which then
        // gets its links back.
        Value old = m_tasks->at(static_cast<size_t>(index));
        m_tasks->remove(static_cast<size_t>(index));
        if (auto* oldTask = old.as<KPTask>()) {
            oldTask->setAction(nullptr);
            oldTask->setParentTask(nullptr);
        }
    }
    insertTask(task, index);
}

void KPTasks::addNewTask(const RefPtr<KPTask>& task)
{
    addTask(task);
}

// Everything goes, stored records of unknown tasks included. Null entries in the new list are
// skipped by addTask.
void KPTasks::replaceTasks(const std::vector<RefPtr<KPTask>>& tasks)
{
    m_tasks->removeAll();
    for (const auto& task : tasks)
        addTask(task);
}

std::vector<RefPtr<KPTask>> KPTasks::flattenedTasks() const
{
    std::vector<RefPtr<KPTask>> list;
    appendFlattenedTasks(list);
    return list;
}

// A control-flow task comes before the tasks nested in it. For A, a control-flow task F holding B,
// and C, the order is A, F, B, C. The list is added to, not cleared, so that nested calls can
// share it.
void KPTasks::appendFlattenedTasks(std::vector<RefPtr<KPTask>>& list) const
{
    for (const auto& element : *m_tasks) {
        auto* task = element.as<KPTask>();
        if (!task)
            continue;
        list.emplace_back(task);
        if (auto* controlFlow = controlFlowOf(*task))
            controlFlow->appendFlattenedTasks(list);
    }
}

// Builds the whole flattened list for one lookup; a loop over all tasks should call flattenedTasks
// once instead. An index past the end gives null.
RefPtr<KPTask> KPTasks::deepTaskAtIndex(size_t index) const
{
    auto list = flattenedTasks();
    return index < list.size() ? list[index] : nullptr;
}

// The result is a position in the flattened list and does not fit insertTask or moveTask: in A, F
// holding B, C, the task C has deep index 3 but stands at 2 in its own list. Test a miss against
// notFound, which is a large positive number.
int64_t KPTasks::deepIndexOfTask(const KPTask* task) const
{
    auto list = flattenedTasks();
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i].get() == task)
            return static_cast<int64_t>(i);
    }
    return notFound;
}

// Counts along the same walk as appendFlattenedTasks without building a list, so the two must
// change together.
size_t KPTasks::deepTaskCount() const
{
    size_t count = 0;
    for (const auto& element : *m_tasks) {
        auto* task = element.as<KPTask>();
        if (!task)
            continue;
        ++count;
        if (auto* controlFlow = controlFlowOf(*task))
            count += controlFlow->deepTaskCount();
    }
    return count;
}

size_t KPTasks::deepTaskCountIgnoringBlockEnds() const
{
    size_t count = 0;
    for (const auto& element : *m_tasks) {
        auto* task = element.as<KPTask>();
        if (!task)
            continue;
        // A marker is not counted itself, but the walk goes on in the same way for every task.
        if (!isBlockMarker(*task))
            ++count;
        if (auto* controlFlow = controlFlowOf(*task))
            count += controlFlow->deepTaskCountIgnoringBlockEnds();
    }
    return count;
}

// Counts the control-flow tasks on the way up the parent links: a task inside two of them gets 2,
// and a block marker there gets 1.
size_t KPTasks::indentForTask(const KPTask& task) const
{
    size_t indent = 0;
    for (RefPtr<KPTask> parent = task.parentTask(); parent; parent = parent->parentTask()) {
        if (controlFlowOf(*parent))
            ++indent;
    }
    // The test for zero keeps the unsigned value from wrapping around when a marker has no
    // control-flow parent.
    if (indent && isBlockMarker(task))
        --indent;
    return indent;
}

// Asks the list's own tasks in order and joins their answers; a name given by two tasks appears
// twice.
std::vector<String> KPTasks::listVariables(KPActionContext* context) const
{
    std::vector<String> names;
    for (const auto& element : *m_tasks) {
        if (auto* task = element.as<KPTask>()) {
            auto taskNames = task->listVariables(context);
            names.insert(names.end(), taskNames.begin(), taskNames.end());
        }
    }
    return names;
}

// Searches backwards through the flattened list, so tasks nested in earlier blocks are candidates
// too. A task that is first or not in the list has nothing before it and gives null.
RefPtr<KPTask> KPTasks::taskThatIntroducesVariable(const String& name, const KPTask* task) const
{
    auto list = flattenedTasks();
    auto found = std::find_if(list.begin(), list.end(), [&](const RefPtr<KPTask>& each) { return each.get() == task; });
    if (found == list.end() || found == list.begin())
        return nullptr;
    // The input names stand for whatever came before, so the nearest earlier task that is not void
    // is the answer, whatever its variables are called.
    bool anyProducer = KPTask::isInVariable(name);
    for (auto candidate = found; candidate != list.begin();) {
        // Stepping back before reading leaves out the task itself and lets the loop reach the
        // first element.
        --candidate;
        const KPTask& earlier = **candidate;
        if (earlier.isVoidTaskFunction())
            continue;
        if (anyProducer)
            return *candidate;
        auto names = earlier.listVariables(nullptr);
        if (std::find(names.begin(), names.end(), name) != names.end())
            return *candidate;
    }
    return nullptr;
}

// The class is looked up by name at run time; if none is registered under it, no task can be a
// breakpoint and the answer is false.
bool KPTasks::hasBreakpoints() const
{
    const ClassInfo* breakpoint = ClassInfo::named("KPTask_Breakpoint");
    if (!breakpoint)
        return false;
    auto list = flattenedTasks();
    return std::any_of(
        list.begin(), list.end(), [&](const RefPtr<KPTask>& task) { return task->isKindOf(*breakpoint); });
}

void KPTasks::resetAllAttributedDescriptions() const
{
    for (const auto& task : flattenedTasks())
        task->resetAttributedDescription();
}

String KPTasks::dslStatement() const
{
    return KPTask::dslStatementForTasks(*m_tasks, 0, String());
}

RefPtr<Dictionary> KPTasks::store(const Value& context) const
{
    return KPFieldTable::store(*this, context);
}

RefPtr<Object> KPTasks::clone() const
{
    return KPFieldTable::clone(*this);
}

// The copy's tasks are clones, added so that they take the copy as their list; stored records of unknown
// tasks are copied as they are.
void KPTasks::copyTasks(const KPTasks& from, KPTasks& to)
{
    // Clearing comes first so that the copy ends up with the source's elements alone.
    to.m_tasks->removeAll();
    for (const auto& element : *from.m_tasks) {
        if (auto* task = element.as<KPTask>()) {
            RefPtr<Object> taskCopy = task->clone();
            // addTask gives the clone the links of the copy, not those of the source, whose action
            // and parent may differ.
            if (auto* clonedTask = dynamic_cast<KPTask*>(taskCopy.get()))
                to.addTask(clonedTask);
        } else if (auto* opaque = element.as<KPOpaqueRecord>()) {
            to.m_tasks->append(opaque->clone());
        } else {
            // Any other element is appended as the same value, not cloned.
            to.m_tasks->append(element);
        }
    }
}
