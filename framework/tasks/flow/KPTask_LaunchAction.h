#pragma once

#include "engine/KPTask.h"
#include "forms/KPPropertyEditorDelegate.h"

namespace Orvex {
class Array;
class ViewController;
}
class KPAction;
class KPListEditor;

// Launch Action: starts another action (or one of its workflows) through an "orvex" link with the
// arguments packed into the query. The run ends with 3; unless the task finishes the run, the link
// carries an x-callback query so that the launched action's outcome resumes this run after the task,
// with "x-status" and the outputs as variables.
//
// In its form the workflow's "UID" button opens the chooser of the launched action's Menu/Utility
// workflows, the arguments are edited as "Argument" entries, and the list's "Fix" menu adds the launched
// action's missing arguments or removes the excess ones. A Background workflow has no "Finish Action"
// row: a launch from there always finishes.
class KPTask_LaunchAction : public KPTask, public KPPropertyEditorDelegate {
    ORVEX_OBJECT(KPTask_LaunchAction, KPTask)
public:
    KPTask_LaunchAction() = default;
    static Orvex::RefPtr<KPTask_LaunchAction> taskWithLaunchActionUID(const Orvex::String& uid);

    const Orvex::String& launchActionUID() const { return m_launchActionUID; }
    void setLaunchActionUID(Orvex::String uid) { setField<&KPTask_LaunchAction::m_launchActionUID>(std::move(uid)); }
    const Orvex::String& launchActionDisplayTitle() const { return m_launchActionDisplayTitle; }
    void setLaunchActionDisplayTitle(Orvex::String title) { setField<&KPTask_LaunchAction::m_launchActionDisplayTitle>(std::move(title)); }
    const Orvex::String& launchActionArguments() const { return m_launchActionArguments; }
    void setLaunchActionArguments(Orvex::String text) { setField<&KPTask_LaunchAction::m_launchActionArguments>(std::move(text)); }
    // The arguments (KPNamedValue); made from the older text form on first use when unset.
    Orvex::RefPtr<Orvex::Array> launchActionArgumentList() const;
    void setLaunchActionArgumentList(Orvex::RefPtr<Orvex::Array> list) { setField<&KPTask_LaunchAction::m_launchActionArgumentList>(std::move(list)); }
    const Orvex::RefPtr<Orvex::Array>& launchActionResultVariableList() const { return m_launchActionResultVariableList; }
    void setLaunchActionResultVariableList(Orvex::RefPtr<Orvex::Array> list)
    {
        setField<&KPTask_LaunchAction::m_launchActionResultVariableList>(std::move(list));
    }
    const Orvex::String& launchActionWorkflowUID() const { return m_launchActionWorkflowUID; }
    void setLaunchActionWorkflowUID(Orvex::String uid) { setField<&KPTask_LaunchAction::m_launchActionWorkflowUID>(std::move(uid)); }
    const Orvex::String& launchActionWorkflowDisplayName() const { return m_launchActionWorkflowDisplayName; }
    void setLaunchActionWorkflowDisplayName(Orvex::String name)
    {
        setField<&KPTask_LaunchAction::m_launchActionWorkflowDisplayName>(std::move(name));
    }
    void setFinishAction(bool value) { setField<&KPTask_LaunchAction::m_finishAction>(value); }

    // Set, or a background run: no x-callback query, the run ends without being parked.
    virtual bool finishAction() const;
    // Background runs add "orvex-ask=Yes", so that the launch asks first.
    virtual bool needAddAskArgument() const;
    virtual Orvex::String attributedDescriptionFormat() const { return "Launch %@ action"; }
    // The arguments as "name=value" entries joined by "&"; values packed as Base64.
    virtual Orvex::String argumentsAsQuery() const;
    // The link for the expanded identifier (run thread, during the perform).
    Orvex::String launchActionURL(const Orvex::String& uid) const;
    // The variable names of the declared outputs: all that the resume of a run this task parked sets,
    // with "x-status".
    Orvex::RefPtr<Orvex::Array> expectedOutputs() const;
    // Adds the target's arguments whose names the list editor's list lacks, without values (YES), or
    // removes the entries whose names the target lacks (NO), through the list editor; names compared
    // without their types. YES when the list changed.
    static bool fixWorkflowArguments(bool add, const Orvex::Array* arguments, KPListEditor&);
    // The favorites chooser's pick: its catalogue identifier when it has one, else its uid; its name, a
    // copy of its arguments, its outputs as the result variables; no workflow.
    void favoriteChosen(const KPAction&, const Orvex::String& catalogueUID);
    // The workflow chooser's pick among the launched action's menu workflows; its declared arguments, when
    // it has any, replace the list.
    void workflowSelected(const KPTasks&);
    // The action of an identifier: the stored one, else the catalogue's; null for none.
    static Orvex::RefPtr<KPAction> actionByUID(const Orvex::String& identifier);

    // Editing (main thread). The chooser of the Menu/Utility workflows of the action whose identifier is
    // in the form; a message when there is no identifier, no such action or no such workflow.
    void chooseWorkflow(Orvex::ViewController& screen);
    // "Fix" of the argument list: against the arguments of the action whose identifier is in the form.
    void fixArguments(bool missing);

    void obtainPropertyDescriptors() override;
    void propertyEditorButtonTapped(KPPropertyEditor&, Orvex::Object* button, KPPropertyDescriptor&, Orvex::Object* editor) override;
    void propertyEditorPropertyValueChanged(KPPropertyEditor&, KPPropertyDescriptor&, const Orvex::Value&, Orvex::Object*) override { }

    void initializeNewTask(int64_t tasksType) override;
    KPTaskResult perform(const Orvex::RefPtr<KPActionContext>&, const Orvex::Value& parent) override;
    std::vector<Orvex::String> listVariables(KPActionContext*) const override;
    Orvex::RefPtr<KPVariableClass> variableType(const Orvex::String& name) const override;
    using KPTask::variableType;

    bool isValid() const override { return KPTask::isValid() && !m_launchActionUID.isEmpty(); }
    bool takesInput() const override;
    // The plain text is the statement form "launchAction(title)".
    Orvex::String description() const override;
    Orvex::String descriptionMarkup() const override;
    std::vector<Orvex::String> dslStatementArguments() const override;

protected:
    // "Launch %@ action" filled with the title, then the arguments.
    Orvex::String launchDescriptionMarkup(const Orvex::String& format) const;

private:
    Orvex::String m_launchActionUID;
    Orvex::String m_launchActionDisplayTitle;
    Orvex::String m_launchActionArguments;
    bool m_finishAction { false };
    mutable Orvex::RefPtr<Orvex::Array> m_launchActionArgumentList;
    Orvex::RefPtr<Orvex::Array> m_launchActionResultVariableList;
    Orvex::String m_launchActionWorkflowUID;
    Orvex::String m_launchActionWorkflowDisplayName;
};
