#include "tasks/flow/KPTask_WorkflowToCall.h"

#include "engine/KPFlatWorkflow.h"
#include "engine/KPRuntimeActionContext.h"
#include "engine/KPVariableNames.h"
#include "runtime/Array.h"
#include "runtime/ClassBuilder.h"
#include "tasks/flow/KPFlowSupport.h"
#include "tasks/flow/KPTask_ControlFlowBlock.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPTask_WorkflowToCall)
ORVEX_DEFINE_CLASS(KPTask_WorkflowToCall_BlockEnd)

RefPtr<KPTask_WorkflowToCall> KPTask_WorkflowToCall::callWithWorkflow(const KPTasks& workflow)
{
    auto call = make<KPTask_WorkflowToCall>();
    call->m_workflow = RefPtr<KPTasks>(static_cast<KPTasks*>(workflow.clone().get()));
    call->setTitle(call->m_workflow->expandedDisplayName());
    auto block = make<KPTask_ControlFlowBlock>();
    for (const auto& element : *call->m_workflow->tasks()) {
        if (auto* task = element.as<KPTask>())
            block->addTask(RefPtr<KPTask>(static_cast<KPTask*>(task->clone().get())));
    }
    block->addTask(make<KPTask_WorkflowToCall_BlockEnd>());
    call->setBlocks(Array::create({ Value(block) }));
    KPFlowSupport::linkBlocks(*call);
    return call;
}

KPTaskResult KPTask_WorkflowToCall_BlockEnd::perform(const RefPtr<KPActionContext>& context, const Value&)
{
    auto* run = keepRunContext(context);
    if (!run)
        return KPTaskResult::Failed;
    const auto& names = KPVariableNames::shared();
    Value result = valueForInVariable();
    Value glance = run->valueForVariable(names.glance);
    run->pop();
    if (glance)
        run->setValueForVariable(names.glance, glance);
    // The popped frame put the calling task's position back.
    const KPFlatWorkflow* flat = run->flatWorkflow();
    int64_t caller = run->currentTaskIndex();
    if (!flat || caller < 0 || size_t(caller) >= flat->size()) {
        run->setNextTask(Value(KPTask_ControlFlow::workflowEndTask()));
        return KPTaskResult::Success;
    }
    setLocalOutVariable(flat->at(size_t(caller)).localOutVariable());
    setValueForOutVariable(result);
    size_t next = size_t(caller) + 1;
    run->setNextTask(next < flat->size() ? Value(RefPtr<KPTask>(&flat->at(next))) : Value(KPTask_ControlFlow::workflowEndTask()));
    return KPTaskResult::Success;
}
