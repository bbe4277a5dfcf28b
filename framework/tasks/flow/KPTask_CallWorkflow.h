#pragma once

#include "engine/KPTask.h"
#include "forms/KPPropertyEditorDelegate.h"

namespace Orvex {
class Array;
class Dictionary;
class ViewController;
}
class KPAction;
class KPRuntimeActionContext;

// Call Workflow: runs another workflow of the action like a subroutine, inside the run. The engine has
// appended a copy of each of the action's other workflows behind the run's STOP; a call saves the
// caller's variables in a new frame, hands the called workflow its arguments and jumps into the copy,
// whose end restores the variables and passes the outputs back (KPTask_WorkflowToCall_BlockEnd).
//
// In its form the "UID" button opens the chooser of the action's workflows, the arguments are edited as
// "Argument" entries, and the list's "Fix" menu adds the called workflow's missing arguments or removes
// the excess ones.
class KPTask_CallWorkflow : public KPTask, public KPPropertyEditorDelegate {
    ORVEX_OBJECT(KPTask_CallWorkflow, KPTask)
public:
    KPTask_CallWorkflow() = default;

    const Orvex::String& workflowUID() const { return m_workflowUID; }
    void setWorkflowUID(Orvex::String uid) { setField<&KPTask_CallWorkflow::m_workflowUID>(std::move(uid)); }
    const Orvex::String& workflowDisplayName() const { return m_workflowDisplayName; }
    void setWorkflowDisplayName(Orvex::String name) { setField<&KPTask_CallWorkflow::m_workflowDisplayName>(std::move(name)); }
    // KPNamedValue entries: the called workflow's variable (with an optional "::Type") = the caller's
    // variable expression.
    const Orvex::RefPtr<Orvex::Array>& argumentList() const { return m_argumentList; }
    void setArgumentList(Orvex::RefPtr<Orvex::Array> list) { setField<&KPTask_CallWorkflow::m_argumentList>(std::move(list)); }
    // Whether each return performs the task again (the chat task); never stored.
    bool loopMode() const { return m_loopMode; }
    void setLoopMode(bool value) { m_loopMode = value; }
    virtual Orvex::String performWorkflowUID() const { return m_workflowUID; }
    virtual Orvex::String performWorkflowDisplayName() const { return m_workflowDisplayName; }
    virtual Orvex::RefPtr<Orvex::Array> workflowUIDs() const;
    virtual Orvex::RefPtr<Orvex::Array> workflowDisplayNames() const;
    // The arguments' values in the run, by variable name; a later entry of a name replaces an earlier one.
    virtual Orvex::RefPtr<Orvex::Dictionary> fillWorkflowArgumentValues() const;
    // The same for another list of arguments (the chat's refresh and command workflows have their own).
    Orvex::RefPtr<Orvex::Dictionary> fillWorkflowArgumentValues(const Orvex::Array* argumentList) const;
    // The action's workflow with the uid, or null.
    Orvex::RefPtr<KPTasks> calledWorkflow() const;
    // What the editor's workflow chooser offers: the action's main workflow, its menu workflows and its
    // widget workflow.
    static std::vector<Orvex::RefPtr<KPTasks>> workflowChoices(const KPAction&);
    // The chooser's pick: its uid, display name and a copy of its declared arguments.
    void workflowSelected(const KPTasks&);
    // The action's workflow with the uid (its main workflow included), or null.
    static Orvex::RefPtr<KPTasks> workflowWithUID(const KPAction&, const Orvex::String& uid);

    // Editing (main thread). Pushes the "Workflows" chooser over the form screen, for the action open in
    // the action editor above it (else the task's own action).
    void chooseWorkflow(Orvex::ViewController& screen, const char* uidProperty);
    // The chooser's pick pushed into the form's rows of the three properties: the uid, the expanded
    // display name and a copy of the declared arguments (an empty list when it declares none).
    void workflowSelected(const KPTasks&, const char* uidProperty, const char* nameProperty, const char* listProperty);
    // "Fix" of the argument list: against the arguments that the workflow of the uid now in the form
    // declares; "Unable to find workflow" when there is none.
    void fixWorkflowArguments(bool missing, const char* uidProperty, const char* listProperty);

    void obtainPropertyDescriptors() override;
    void propertyEditorButtonTapped(KPPropertyEditor&, Orvex::Object* button, KPPropertyDescriptor&, Orvex::Object* editor) override;
    void propertyEditorPropertyValueChanged(KPPropertyEditor&, KPPropertyDescriptor&, const Orvex::Value&, Orvex::Object*) override { }

    KPTaskResult perform(const Orvex::RefPtr<KPActionContext>&, const Orvex::Value& parent) override;
    std::vector<Orvex::String> listVariables(KPActionContext*) const override;
    Orvex::RefPtr<KPVariableClass> variableType(const Orvex::String& name) const override;
    Orvex::RefPtr<KPVariableClass> superVariableType(const Orvex::String& name) const;
    using KPTask::variableType;

    bool takesInput() const override;
    bool isValid() const override { return KPTask::isValid() && !m_workflowUID.isEmpty(); }
    Orvex::String descriptionMarkup() const override;
    std::vector<Orvex::String> dslStatementArguments() const override;

protected:
    // Calls the workflow of `performWorkflowUID` in the run: saves the caller's variables in a new frame,
    // sets the arguments and jumps into the workflow's copy. False, with the reason, when the action
    // has no such workflow or it was called recursively too often; nothing is shown.
    bool callWorkflow(KPRuntimeActionContext&, Orvex::String& failure);

private:
    Orvex::String m_workflowUID;
    Orvex::String m_workflowDisplayName;
    Orvex::RefPtr<Orvex::Array> m_argumentList;
    bool m_loopMode { false };
};
