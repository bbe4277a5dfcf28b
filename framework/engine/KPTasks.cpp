#include "engine/KPTasks.h"

#include "engine/KPTask.h"
#include "model/KPOpaqueRecord.h"
#include "model/KPSerializer.h"
#include "runtime/Array.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Dictionary.h"
#include "tasks/flow/KPTask_ControlFlow.h"
#include "tasks/flow/KPTask_ControlFlowBlockEnd.h"
#include "tasks/flow/KPTask_ControlFlowBlockStart.h"
#include <algorithm>
#include <mutex>

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPTasks, b.property<&KPTasks::tasks, &KPTasks::setTasks>("tasks");
                   b.property<&KPTasks::uid, &KPTasks::setUid>("uid");
                   b.property<&KPTasks::displayName, &KPTasks::setDisplayName>("displayName");
                   b.property<&KPTasks::displayNameSuffix, &KPTasks::setDisplayNameSuffix>("displayNameSuffix");
                   b.property<&KPTasks::tasksType, &KPTasks::setTasksType>("tasksType");
                   b.property<&KPTasks::disabled, &KPTasks::setDisabled>("disabled");
                   b.property<&KPTasks::networkPreference, &KPTasks::setNetworkPreference>("networkPreference");
                   b.property<&KPTasks::priority, &KPTasks::setPriority>("priority");
                   b.property<&KPTasks::includeInMenu, &KPTasks::setIncludeInMenu>("includeInMenu");
                   b.property<&KPTasks::boundVariables, &KPTasks::setBoundVariables>("boundVariables");
                   b.property<&KPTasks::arguments, &KPTasks::setArguments>("arguments");
                   b.property<&KPTasks::outputArguments, &KPTasks::setOutputArguments>("outputArguments");
                   b.conforms(KPSerializableProtocols::serializable))

namespace {

std::mutex s_workflowBeingEditedLock;
RefPtr<KPTasks> s_workflowBeingEdited;

bool isBlockMarker(const KPTask& task)
{
    return task.isKindOf(KPTask_ControlFlowBlockStart::staticClass())
        || task.isKindOf(KPTask_ControlFlowBlockEnd::staticClass());
}

const KPTask_ControlFlow* controlFlowOf(const KPTask& task)
{
    if (!task.isControlFlowTask() || !task.isKindOf(KPTask_ControlFlow::staticClass()))
        return nullptr;
    return static_cast<const KPTask_ControlFlow*>(&task);
}

// The platform's element-wise copy of an argument list: an element's clone when it has one, a copy of a
// container, else the element itself.
RefPtr<Array> cloneArguments(const RefPtr<Array>& list)
{
    if (!list)
        return nullptr;
    auto copy = Array::create();
    for (const auto& element : *list) {
        Object* object = element.object();
        if (auto* cloneable = object ? dynamic_cast<const KPCloneable*>(object) : nullptr)
            copy->append(cloneable->clone());
        else if (auto* array = element.asArray())
            copy->append(array->copy());
        else if (auto* dictionary = element.asDictionary())
            copy->append(dictionary->copy());
        else
            copy->append(element);
    }
    return copy;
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

void KPTasks::adopt(KPTask& task) const
{
    task.setAction(action().get());
    task.setParentTask(parentTask().get());
}

void KPTasks::insertElement(Value element, int64_t index)
{
    if (index < 0 || static_cast<uint64_t>(index) >= m_tasks->count())
        m_tasks->append(std::move(element));
    else
        m_tasks->insert(std::move(element), static_cast<size_t>(index));
}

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

void KPTasks::moveTask(const RefPtr<KPTask>& task, int64_t index)
{
    int64_t position = task ? positionOf(*m_tasks, task.get()) : -1;
    if (position < 0)
        return;
    m_tasks->remove(static_cast<size_t>(position));
    insertElement(task, index);
}

void KPTasks::removeTask(const RefPtr<KPTask>& task)
{
    int64_t position = task ? positionOf(*m_tasks, task.get()) : -1;
    if (position < 0)
        return;
    m_tasks->remove(static_cast<size_t>(position));
    task->setAction(nullptr);
    task->setParentTask(nullptr);
}

void KPTasks::updateTask(const RefPtr<KPTask>& task, int64_t index)
{
    if (!task)
        return;
    if (index >= 0 && static_cast<uint64_t>(index) < m_tasks->count()) {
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

RefPtr<KPTask> KPTasks::deepTaskAtIndex(size_t index) const
{
    auto list = flattenedTasks();
    return index < list.size() ? list[index] : nullptr;
}

int64_t KPTasks::deepIndexOfTask(const KPTask* task) const
{
    auto list = flattenedTasks();
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i].get() == task)
            return static_cast<int64_t>(i);
    }
    return notFound;
}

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
        if (!isBlockMarker(*task))
            ++count;
        if (auto* controlFlow = controlFlowOf(*task))
            count += controlFlow->deepTaskCountIgnoringBlockEnds();
    }
    return count;
}

size_t KPTasks::indentForTask(const KPTask& task) const
{
    size_t indent = 0;
    for (RefPtr<KPTask> parent = task.parentTask(); parent; parent = parent->parentTask()) {
        if (controlFlowOf(*parent))
            ++indent;
    }
    if (indent && isBlockMarker(task))
        --indent;
    return indent;
}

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

RefPtr<KPTask> KPTasks::taskThatIntroducesVariable(const String& name, const KPTask* task) const
{
    auto list = flattenedTasks();
    auto found = std::find_if(list.begin(), list.end(), [&](const RefPtr<KPTask>& each) { return each.get() == task; });
    if (found == list.end() || found == list.begin())
        return nullptr;
    bool anyProducer = KPTask::isInVariable(name);
    for (auto candidate = found; candidate != list.begin();) {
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

bool KPTasks::hasBreakpoints() const
{
    const ClassInfo* breakpoint = ClassInfo::named("KPTask_Breakpoint");
    if (!breakpoint)
        return false;
    auto list = flattenedTasks();
    return std::any_of(
        list.begin(), list.end(), [&](const RefPtr<KPTask>& task) { return task->isKindOf(*breakpoint); });
}

String KPTasks::dslStatement() const
{
    return KPTask::dslStatementForTasks(*m_tasks, 0, String());
}

RefPtr<Dictionary> KPTasks::store(const Value& context) const
{
    KPSerializer serializer;
    auto record = Dictionary::create();
    record->set("$class$", className());
    record->set("tasks", serializer.serialize(m_tasks, context));
    record->set("uid", uid());
    record->set("displayName", m_displayName);
    record->set("displayNameSuffix", m_displayNameSuffix);
    record->set("tasksType", m_tasksType);
    record->set("disabled", m_disabled);
    record->set("networkPreference", m_networkPreference);
    record->set("priority", m_priority);
    record->set("includeInMenu", m_includeInMenu);
    record->set("boundVariables", serializer.serialize(m_boundVariables, context));
    record->set("arguments", serializer.serialize(m_arguments, context));
    record->set("outputArguments", serializer.serialize(m_outputArguments, context));
    return record;
}

RefPtr<Object> KPTasks::clone() const
{
    RefPtr<Object> made = classInfo().make();
    auto* copy = dynamic_cast<KPTasks*>(made.get());
    if (!copy)
        return nullptr;
    copy->m_uid = m_uid;
    for (const auto& element : *m_tasks) {
        if (auto* task = element.as<KPTask>()) {
            RefPtr<Object> taskCopy = task->clone();
            if (auto* clonedTask = dynamic_cast<KPTask*>(taskCopy.get()))
                copy->addTask(clonedTask);
        } else if (auto* opaque = element.as<KPOpaqueRecord>()) {
            copy->m_tasks->append(opaque->clone());
        } else {
            copy->m_tasks->append(element);
        }
    }
    copy->m_displayName = m_displayName;
    copy->m_displayNameSuffix = m_displayNameSuffix;
    copy->m_tasksType = m_tasksType;
    copy->m_disabled = m_disabled;
    copy->m_networkPreference = m_networkPreference;
    copy->m_priority = m_priority;
    copy->m_includeInMenu = m_includeInMenu;
    copy->m_boundVariables = m_boundVariables ? m_boundVariables->mutableCopy() : nullptr;
    copy->m_arguments = cloneArguments(m_arguments);
    copy->m_outputArguments = cloneArguments(m_outputArguments);
    return made;
}
