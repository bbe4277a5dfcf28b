#pragma once

#include "model/KPDataSourceDelegate.h"
#include "model/KPSerializable.h"
#include "runtime/Dictionary.h"

class KPVariableClass;

// Types learnt for variables that nothing declares a type for, so that editors can complete dotted
// paths on them. A learnt type lives in one of five scopes: a system variable, an action family, a task,
// a workflow or an action. The process keeps one registry in its standard defaults under
// "variableClassSubstitutionRegistry"; every change is written there at once. It forgets an action's
// entries when the action store removes the action (as one of the store's delegates).
//
// Actions are read by key ("uid", "family"); a workflow is read by key too ("uid" of a KPTasks), or given
// by its uid. A workflow without a uid counts as no workflow. Used from the main thread only.
class KPVariableClassSubstitutionRegistry final : public Orvex::Object,
                                                  public KPSerializable,
                                                  public KPDataSourceDelegate {
    ORVEX_OBJECT(KPVariableClassSubstitutionRegistry, Orvex::Object)
public:
    static constexpr const char* userDefaultsKey = "variableClassSubstitutionRegistry";

    // The shared registry: the stored one, else an empty one.
    static KPVariableClassSubstitutionRegistry& registry();
    // The registry stored in the standard defaults, or null when nothing usable is stored.
    static Orvex::RefPtr<KPVariableClassSubstitutionRegistry> loadFromUserDefaults();
    void storeToUserDefaults() const;

    // Records the type of a variable in the scope its name and the place call for, then saves. A task
    // index below 0 means no task.
    void registerSubstituteVariableClass(const Orvex::RefPtr<KPVariableClass>&, const Orvex::String& variable,
        Orvex::Object* action, Orvex::Object* workflow, int32_t taskIndex);
    void registerSubstituteVariableClass(const Orvex::RefPtr<KPVariableClass>&, const Orvex::String& variable,
        Orvex::Object* action, const Orvex::String& workflowUID, int32_t taskIndex);
    // The learnt type: system, then family, then task, then workflow, then action entries.
    Orvex::RefPtr<KPVariableClass> substituteVariableClass(
        const Orvex::String& variable, Orvex::Object* action, Orvex::Object* workflow, int32_t taskIndex) const;
    Orvex::RefPtr<KPVariableClass> substituteVariableClass(const Orvex::String& variable, Orvex::Object* action,
        const Orvex::String& workflowUID, int32_t taskIndex) const;
    // Forgets the action's own, workflow and task entries (family and system entries stay), then saves.
    void unRegisterSubstituteVariableClassForAction(Orvex::Object* action);
    void unRegisterSubstituteVariableClassForAction(const Orvex::String& actionUID);
    void clear();

    // The action's uid followed by the workflow's uid; null when either is missing.
    Orvex::String workflowKey(Orvex::Object* workflow, Orvex::Object* action) const;
    Orvex::String workflowKey(const Orvex::String& workflowUID, Orvex::Object* action) const;
    // The workflow key followed by the task index in decimal; null without a workflow key or task index.
    Orvex::String taskKey(int32_t taskIndex, Orvex::Object* workflow, Orvex::Object* action) const;
    Orvex::String taskKey(int32_t taskIndex, const Orvex::String& workflowUID, Orvex::Object* action) const;

    // The five maps; each is made on the first entry it needs.
    Orvex::RefPtr<Orvex::Dictionary> actionSubstitution() const { return m_actionSubstitution; }
    void setActionSubstitution(Orvex::RefPtr<Orvex::Dictionary>);
    Orvex::RefPtr<Orvex::Dictionary> workflowSubstitution() const { return m_workflowSubstitution; }
    void setWorkflowSubstitution(Orvex::RefPtr<Orvex::Dictionary>);
    Orvex::RefPtr<Orvex::Dictionary> taskSubstitution() const { return m_taskSubstitution; }
    void setTaskSubstitution(Orvex::RefPtr<Orvex::Dictionary>);
    Orvex::RefPtr<Orvex::Dictionary> actionFamilySubstitution() const { return m_actionFamilySubstitution; }
    void setActionFamilySubstitution(Orvex::RefPtr<Orvex::Dictionary>);
    Orvex::RefPtr<Orvex::Dictionary> systemSubstitution() const { return m_systemSubstitution; }
    void setSystemSubstitution(Orvex::RefPtr<Orvex::Dictionary>);

    Orvex::RefPtr<Orvex::Dictionary> store(const Orvex::Value& context) const override;
    // Raises: the registry is not copied.
    Orvex::RefPtr<Orvex::Object> clone() const override;

    void dataSourceActionRemoved(KPActionDataSource*, const Orvex::RefPtr<Orvex::Object>& action) override;

private:
    struct ActionKeys {
        Orvex::String uid;
        Orvex::String family;
    };
    static ActionKeys keysOf(Orvex::Object* action);
    static Orvex::String workflowUIDOf(Orvex::Object* workflow);
    static Orvex::String workflowKey(const Orvex::String& workflowUID, const ActionKeys&);
    static Orvex::String taskKey(int32_t taskIndex, const Orvex::String& workflowUID, const ActionKeys&);

    void record(const Orvex::RefPtr<KPVariableClass>&, const Orvex::String& variable, const ActionKeys&,
        const Orvex::String& workflowUID, int32_t taskIndex);
    Orvex::RefPtr<KPVariableClass> lookUp(
        const Orvex::String& variable, const ActionKeys&, const Orvex::String& workflowUID, int32_t taskIndex) const;
    void forget(const Orvex::String& actionUID);

    Orvex::RefPtr<Orvex::Dictionary> m_actionSubstitution;
    Orvex::RefPtr<Orvex::Dictionary> m_workflowSubstitution;
    Orvex::RefPtr<Orvex::Dictionary> m_taskSubstitution;
    Orvex::RefPtr<Orvex::Dictionary> m_actionFamilySubstitution;
    Orvex::RefPtr<Orvex::Dictionary> m_systemSubstitution;
};
