#pragma once

#include "tasks/flow/KPTask_ControlFlow.h"
#include "tasks/flow/KPTask_ControlFlowBlockEnd.h"

// A run's callable copy of one of its action's other workflows, appended behind the run's STOP so that
// it runs only when called: one block holding a copy of the workflow's tasks, closed by the return.
class KPTask_WorkflowToCall final : public KPTask_ControlFlow {
    ORVEX_OBJECT(KPTask_WorkflowToCall, KPTask_ControlFlow)
public:
    static Orvex::RefPtr<KPTask_WorkflowToCall> callWithWorkflow(const KPTasks&);

    // The copy of the called workflow.
    const Orvex::RefPtr<KPTasks>& workflow() const { return m_workflow; }
    // Reaching the copy itself does nothing: the run goes on with the first task of its block.
    KPTaskResult perform(const Orvex::RefPtr<KPActionContext>&, const Orvex::Value&) override { return KPTaskResult::Success; }

private:
    Orvex::RefPtr<KPTasks> m_workflow;
};

// The end of a called copy: the called workflow's outputs are read, the caller's variables come back
// (with the glance the called workflow built and the outputs), the called workflow's last result goes to
// the calling task's output, and the run goes on after the calling task (or performs it again when it
// calls in a loop).
class KPTask_WorkflowToCall_BlockEnd final : public KPTask_ControlFlowBlockEnd {
    ORVEX_OBJECT(KPTask_WorkflowToCall_BlockEnd, KPTask_ControlFlowBlockEnd)
public:
    KPTaskResult perform(const Orvex::RefPtr<KPActionContext>&, const Orvex::Value& parent) override;
};
