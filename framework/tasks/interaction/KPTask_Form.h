#pragma once

#include "forms/KPDynamicFormEditorDelegate.h"
#include "tasks/flow/KPTask_ControlFlow.h"
#include <vector>

class KPForm;

// Form: asks for the values of the data-entry tasks in its one block on one screen, the dynamic form,
// instead of one prompt after another. The members (tasks that are KPFormDelegate) give their fields and
// starting values, and write their outputs when the form is saved; the engine never performs them, as the
// Form sends the run past its block.
class KPTask_Form final : public KPTask_ControlFlow, public KPDynamicFormEditorDelegate {
    ORVEX_OBJECT(KPTask_Form, KPTask_ControlFlow)
public:
    KPTask_Form();
    ~KPTask_Form() override;

    // Held only while the form is open.
    const Orvex::RefPtr<KPForm>& form() const { return m_form; }
    const std::vector<Orvex::RefPtr<KPTask>>& tasks() const { return m_tasks; }

    // A member the block accepts: a KPFormDelegate that is not a KPFormExclude.
    static bool isFormMemberClass(const Orvex::ClassInfo&);

    void initializeNewTask(int64_t tasksType) override;
    KPTaskResult perform(const Orvex::RefPtr<KPActionContext>&, const Orvex::Value& parent) override;
    void dynamicFormEditorFinished(KPDynamicFormEditor&, bool success) override;

    bool canAddTaskWithClass(const Orvex::ClassInfo&, const KPTasks* block) const override;
    bool canMoveTask(const KPTask* task, const KPTasks* block) const override;
    using KPTask::canMoveTask;
    Orvex::String descriptionMarkup() const override;
    Orvex::String dslStatementWithIndentLevel(size_t indentLevel) const override;

private:
    // Commits or cancels every member, then lets go of the form and the members.
    void finishMembers(bool committed);

    Orvex::RefPtr<KPForm> m_form;
    std::vector<Orvex::RefPtr<KPTask>> m_tasks;
};
