/*
 * Ends a block during a run by letting the enclosing owner choose the next task. The owner is told
 * of the end first, then asked for the next task, and the answer is stored in the run.
 */
#include "tasks/flow/KPTask_ControlFlowBlockEnd.h"

#include "engine/KPRuntimeActionContext.h"
#include "model/KPFieldTableBuilder.h"
#include "tasks/flow/KPTask_ControlFlow.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPTask_ControlFlowBlockEnd,
    KPFieldTableBuilder table(b);
    table.answers({ .defaultTitle = "}", .taskFunctionName = "blockEnd", .isVoidTaskFunction = true, .takesInput = false,
        .shouldRenderInDetails = false, .supportsCondition = false, .canMoveTask = false, .includeInFavorites = false }))

KPTaskResult KPTask_ControlFlowBlockEnd::perform(const RefPtr<KPActionContext>& context, const Value&)
{
    auto* run = keepRunContext(context);
    // The owner is found through the parent links, so the blocks must have been linked before the
    // run; otherwise this fails.
    RefPtr<KPTask_ControlFlow> owner = KPTask_ControlFlow::controlFlowTaskForTask(*this);
    if (!owner || !run)
        return KPTaskResult::Failed;
    owner->controlFlowBlockEndedWithTask(*this, context);
    RefPtr<KPTask> next = owner->nextTaskForControlFlowBlockEnd(*this, context);
    run->setNextTask(Value(next));
    // An owner that declines to go on (a loop whose user chose to stop) ends with a failure.
    return next ? KPTaskResult::Success : KPTaskResult::Failed;
}
