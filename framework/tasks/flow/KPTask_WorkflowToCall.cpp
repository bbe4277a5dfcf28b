/*
 * Builds a callable copy of a workflow and performs the return from it. callWithWorkflow clones
 * the tasks into one block and closes it with a BlockEnd task. When the run reaches that task, it
 * collects the results from the called workflow's variables, pops the frame, writes the results
 * into the caller's variables and picks the next task. Whatever is needed from the called workflow
 * must therefore be read before the pop.
 */
#include "tasks/flow/KPTask_WorkflowToCall.h"

#include "engine/KPFlatWorkflow.h"
#include "engine/KPRuntimeActionContext.h"
#include "engine/KPVariableNames.h"
#include "runtime/Array.h"
#include "runtime/ClassBuilder.h"
#include "model/KPAction.h"
#include "runtime/Dictionary.h"
#include "tasks/flow/KPFlowSupport.h"
#include "tasks/flow/KPTask_CallWorkflow.h"
#include "utilities/KPNamedValue.h"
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
        // Cloned a second time, so the block's tasks are separate objects from those kept in
        // m_workflow.
        if (auto* task = element.as<KPTask>())
            block->addTask(RefPtr<KPTask>(static_cast<KPTask*>(task->clone().get())));
    }
    // Must be the last task added: it is the one that returns to the caller.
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
    // The last result and the glance are read now, because the pop below brings back the caller's
    // variables.
    Value result = valueForInVariable();
    Value glance = run->valueForVariable(names.glance);
    // The outputs are read while the called workflow's variables are still in place.
    auto outputs = Dictionary::create();
    auto copy = KPTask_ControlFlow::controlFlowTaskForTask(*this, KPTask_WorkflowToCall::staticClass());
    auto* called = static_cast<KPTask_WorkflowToCall*>(copy.get());
    if (called && called->workflow() && called->workflow()->outputArguments()) {
        for (const auto& element : *called->workflow()->outputArguments()) {
            auto* output = element.as<KPNamedValue>();
            String name = output ? KPAction::variableNameForString(output->name()) : String();
            // An output without a usable name or without a value expression is skipped.
            if (name.isEmpty() || output->value().isEmpty())
                continue;
            // An output with no value is left out, so a caller's variable of that name keeps what
            // it had.
            if (Value value = run->valueForVariable(output->value()))
                outputs->set(name, value);
        }
    }
    run->pop();
    // The glance as the called workflow left it, none included: a glance it cleared stays cleared.
    run->setValueForVariable(names.glance, glance);
    for (const auto& [name, value] : outputs->entries())
        run->setValueForVariable(name.string(), value);
    // The popped frame put the calling task's position back.
    const KPFlatWorkflow* flat = run->flatWorkflow();
    int64_t caller = run->currentTaskIndex();
    if (!flat || caller < 0 || size_t(caller) >= flat->size()) {
        run->setNextTask(Value(KPTask_ControlFlow::workflowEndTask()));
        return KPTaskResult::Success;
    }
    KPTask& calling = flat->at(size_t(caller));
    auto* call = dynamic_cast<KPTask_CallWorkflow*>(&calling);
    size_t next = size_t(caller);
    // In loop mode next stays on the calling task, which performs again, and the result is not
    // written to its output.
    if (!call || !call->loopMode()) {
        // This task takes on the caller's output variable, so that the result is stored where the
        // calling task would have put it.
        setLocalOutVariable(calling.localOutVariable());
        setValueForOutVariable(result);
        next = size_t(caller) + 1;
    }
    // A call in the last place ends the workflow: with 5 tasks and caller 4, next is 5, which is
    // not below the size.
    run->setNextTask(next < flat->size() ? Value(RefPtr<KPTask>(&flat->at(next))) : Value(KPTask_ControlFlow::workflowEndTask()));
    return KPTaskResult::Success;
}
