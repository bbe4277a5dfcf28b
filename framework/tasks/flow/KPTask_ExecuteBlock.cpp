/*
 * Wraps a C++ callback in a task and, for the performer, in an action holding just that task. The
 * callback sits in a transient field, and perform calls it directly on the thread of the run. A
 * missing callback or a standard exception becomes a failed result.
 */
#include "tasks/flow/KPTask_ExecuteBlock.h"

#include "engine/KPTasks.h"
#include "model/KPAction.h"
#include "model/KPActionIcon.h"
#include "model/KPFieldTableBuilder.h"
#include "runtime/Exception.h"
#include "runtime/Log.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPTask_ExecuteBlock,
    KPFieldTableBuilder table(b);
    table.answers({ .defaultTitle = "Execute Block", .taskFunctionName = "executeBlock" });
    table.transient<&KPTask_ExecuteBlock::m_executeBlock>("executeBlock"))

RefPtr<KPTask_ExecuteBlock> KPTask_ExecuteBlock::blockWithExecuteBlock(Block block)
{
    auto task = make<KPTask_ExecuteBlock>();
    task->m_executeBlock = std::move(block);
    return task;
}

RefPtr<KPAction> KPTask_ExecuteBlock::executeBlockAction(Block block)
{
    auto action = KPAction::actionWithUid("executeBlock", "Execute Block", nullptr, -1);
    action->setIncludeInFavorites(false);
    action->setSkipActionPerformerPlaceHolder(true);
    action->runtimeTasks()->addTask(blockWithExecuteBlock(std::move(block)));
    return action;
}

KPTaskResult KPTask_ExecuteBlock::perform(const RefPtr<KPActionContext>& context, const Value&)
{
    keepRunContext(context);
    if (!m_executeBlock) {
        Log::write("Execute Block: the task holds no code to run");
        return KPTaskResult::Failed;
    }
    // The callback returns nothing, so throwing is its one way to make the task fail; a plain
    // return counts as success.
    try {
        m_executeBlock();
    } catch (const Exception& exception) {
        Log::exception(exception);
        return KPTaskResult::Failed;
    } catch (const std::exception& exception) {
        Log::exception(exception);
        return KPTaskResult::Failed;
    }
    return KPTaskResult::Success;
}
