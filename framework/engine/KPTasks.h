#pragma once

#include "model/KPSerializable.h"
#include "runtime/Object.h"
#include "runtime/WeakPtr.h"
#include <cstdint>
#include <limits>
#include <vector>

namespace Orvex {
class Array;
} // namespace Orvex

class KPActionContext;
class KPTask;

// Every workflow type: each bit from 1 to 2048 except 2.
inline constexpr int64_t KPTasksTypeAll = 4093;

// One workflow: an ordered list of tasks and the settings of the list as a whole. Control-flow blocks are
// workflows too (KPTask_ControlFlowBlock).
//
// The list holds KPTask objects and, where a stored task names a class this build does not have, the
// stored record as a KPOpaqueRecord: it is written back unchanged but takes no part in walks, counts or
// runs (flattenedTasks and the lookups see KPTask objects only). Positions given to insertTask and
// moveTask count every element of the list.
class KPTasks : public Orvex::Object, public KPSerializable {
    ORVEX_OBJECT(KPTasks, Orvex::Object)
public:
    static constexpr int64_t notFound = std::numeric_limits<int64_t>::max();

    KPTasks();
    ~KPTasks() override;
    static Orvex::RefPtr<KPTasks> tasksWithTaskArray(const std::vector<Orvex::RefPtr<KPTask>>&);

    // The name of a workflow type, or null for a value without one.
    static Orvex::String displayNameForTasksType(int64_t tasksType);
    // The top-level workflow of the task's action that holds the task's top ancestor: the main workflow,
    // else the installation workflow, else the first of the other workflows; null when none does.
    static Orvex::RefPtr<KPTasks> rootTasksForTask(const KPTask&);
    // The list that holds the task directly: its parent's block, else its root workflow.
    static Orvex::RefPtr<KPTasks> tasksForTask(const KPTask&);
    // The workflow open in the editor of this process.
    static Orvex::RefPtr<KPTasks> workflowBeingEdited();
    static void setWorkflowBeingEdited(Orvex::RefPtr<KPTasks>);

    // The workflow's own tasks, in order (a control-flow task's nested tasks live in its blocks).
    const Orvex::RefPtr<Orvex::Array>& tasks() const { return m_tasks; }
    bool includeInMenu() const { return m_includeInMenu; }
    void setIncludeInMenu(bool value) { m_includeInMenu = value; }
    bool disabled() const { return m_disabled; }
    void setDisabled(bool value) { m_disabled = value; }
    // "main", "installation", "background" and "clearGlance" for types 1, 4, 8 and 32, else the uid set.
    virtual Orvex::String uid() const;
    void setUid(Orvex::String uid) { m_uid = std::move(uid); }
    // Argument declarations (named values whose name may carry a type after "::"), held as the values
    // they load as, so that this class needs nothing of their type.
    const Orvex::RefPtr<Orvex::Array>& arguments() const { return m_arguments; }
    void setArguments(Orvex::RefPtr<Orvex::Array> arguments) { m_arguments = std::move(arguments); }
    const Orvex::RefPtr<Orvex::Array>& outputArguments() const { return m_outputArguments; }
    void setOutputArguments(Orvex::RefPtr<Orvex::Array> arguments) { m_outputArguments = std::move(arguments); }
    const Orvex::String& displayName() const { return m_displayName; }
    void setDisplayName(Orvex::String name) { m_displayName = std::move(name); }
    // The display name with its macros expanded in the action's stored context, else the type's name.
    Orvex::String expandedDisplayName() const;
    const Orvex::String& displayNameSuffix() const { return m_displayNameSuffix; }
    void setDisplayNameSuffix(Orvex::String suffix) { m_displayNameSuffix = std::move(suffix); }
    int64_t tasksType() const { return m_tasksType; }
    void setTasksType(int64_t type) { m_tasksType = type; }
    // For background runs: 0 no requirement, 1 Wi-Fi only, 2 any network connection.
    int64_t networkPreference() const { return m_networkPreference; }
    void setNetworkPreference(int64_t preference) { m_networkPreference = preference; }
    // Background priority 0 to 3.
    int64_t priority() const { return m_priority; }
    void setPriority(int64_t priority) { m_priority = priority; }
    const Orvex::RefPtr<Orvex::Array>& boundVariables() const { return m_boundVariables; }
    void setBoundVariables(Orvex::RefPtr<Orvex::Array> names) { m_boundVariables = std::move(names); }
    // The action belongs to the family (the same text, or both none) and the variable is bound.
    bool isBoundToVariable(const Orvex::String& name, const Orvex::String& family) const;

    // The owning action (a KPAction), weak; setting it sets it on every task of the list.
    Orvex::RefPtr<Orvex::Object> action() const { return m_action.strongRef(); }
    void setAction(Orvex::Object* action);
    // For a block: the control-flow task that owns it; passed on to every task of the list.
    Orvex::RefPtr<KPTask> parentTask() const;
    void setParentTask(KPTask* task);
    // Sets both links on the list and on every task below it, nested blocks included, visiting each
    // task once: linking the two one after the other would walk each nested owner's blocks once per
    // link at every level.
    void linkTasks(Orvex::Object* action, KPTask* parentTask);

    // Editing the list; each keeps the action and parent task of the members right.
    void addTask(const Orvex::RefPtr<KPTask>&);
    void insertTask(const Orvex::RefPtr<KPTask>&, int64_t index);
    void moveTask(const Orvex::RefPtr<KPTask>&, int64_t index);
    void removeTask(const Orvex::RefPtr<KPTask>&);
    void updateTask(const Orvex::RefPtr<KPTask>&, int64_t index);
    virtual void addNewTask(const Orvex::RefPtr<KPTask>&);
    void replaceTasks(const std::vector<Orvex::RefPtr<KPTask>>&);

    // Walking the workflow in run order, nested blocks expanded in place.
    std::vector<Orvex::RefPtr<KPTask>> flattenedTasks() const;
    void appendFlattenedTasks(std::vector<Orvex::RefPtr<KPTask>>&) const;
    Orvex::RefPtr<KPTask> deepTaskAtIndex(size_t index) const;
    int64_t deepIndexOfTask(const KPTask*) const;
    size_t deepTaskCount() const;
    size_t deepTaskCountIgnoringBlockEnds() const;
    // How many control-flow tasks enclose the task; block markers sit at the level of their owner.
    size_t indentForTask(const KPTask&) const;
    std::vector<Orvex::String> listVariables(KPActionContext* context) const;
    // The nearest earlier task that writes the variable ("input" and "$in": that produces a value).
    Orvex::RefPtr<KPTask> taskThatIntroducesVariable(const Orvex::String& name, const KPTask* task) const;
    bool hasBreakpoints() const;
    // Drops the cached styled description of every task of the flattened list.
    void resetAllAttributedDescriptions() const;
    Orvex::String dslStatement() const;

    Orvex::RefPtr<Orvex::Dictionary> store(const Orvex::Value& context) const override;
    Orvex::RefPtr<Orvex::Object> clone() const override;

protected:
    // The uid as set, whatever the type.
    const Orvex::String& ownUid() const { return m_uid; }

private:
    // The stored list, taken as read; only the serializer assigns it.
    void setTasks(Orvex::RefPtr<Orvex::Array>);
    static void copyTasks(const KPTasks& from, KPTasks& to);
    void adopt(KPTask&) const;
    void insertElement(Orvex::Value, int64_t index);

    Orvex::RefPtr<Orvex::Array> m_tasks;
    bool m_includeInMenu { false };
    bool m_disabled { false };
    Orvex::WeakPtr<Orvex::Object> m_action;
    Orvex::String m_uid;
    Orvex::RefPtr<Orvex::Array> m_arguments;
    Orvex::RefPtr<Orvex::Array> m_outputArguments;
    Orvex::WeakPtr<KPTask> m_parentTask;
    Orvex::String m_displayName;
    Orvex::String m_displayNameSuffix;
    int64_t m_tasksType { 1 };
    int64_t m_networkPreference { 0 };
    int64_t m_priority { 0 };
    Orvex::RefPtr<Orvex::Array> m_boundVariables;
};
