#pragma once

#include "engine/KPTask.h"

namespace Orvex {
class Array;
}
class KPAction;

// Launch Action: starts another action (or one of its workflows) through an "orvex" link with the
// arguments packed into the query. The run ends with 3; unless the task finishes the run, the link
// carries an x-callback query so that the launched action's outcome resumes this run after the task,
// with "x-status" and the outputs as variables.
class KPTask_LaunchAction : public KPTask {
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
    // Adds the target's missing arguments (YES) or removes the list's excess ones (NO); YES when the list
    // changed.
    static bool fixWorkflowArguments(bool add, const Orvex::Array* arguments, Orvex::Array& list);
    // The favorites chooser's pick: its catalogue identifier when it has one, else its uid; its name, a
    // copy of its arguments, its outputs as the result variables; no workflow.
    void favoriteChosen(const KPAction&, const Orvex::String& catalogueUID);
    // The workflow chooser's pick among the launched action's menu workflows; its declared arguments, when
    // it has any, replace the list.
    void workflowSelected(const KPTasks&);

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
