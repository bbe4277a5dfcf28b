/*
 * Builds and extends a block so that its block end stays the last task. The owner relies on that
 * place to recognise the end and to find where a run continues.
 */
#include "tasks/flow/KPTask_ControlFlowBlock.h"

#include "model/KPFieldTableBuilder.h"
#include "runtime/Array.h"
#include "tasks/flow/KPTask_ControlFlowBlockEnd.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPTask_ControlFlowBlock,
    KPFieldTableBuilder table(b);
    table.field<&KPTask_ControlFlowBlock::m_hidden>("hidden"))

KPTask_ControlFlowBlock::KPTask_ControlFlowBlock()
{
    setUid(KPTask::nextUUID());
}

RefPtr<KPTask_ControlFlowBlock> KPTask_ControlFlowBlock::createWithTasks(const std::vector<RefPtr<KPTask>>& tasks)
{
    auto block = make<KPTask_ControlFlowBlock>();
    // addTask is used here because addNewTask inserts before the last task: A, B, C added that way
    // to an empty block would come out as B, C, A.
    for (const auto& task : tasks)
        block->addTask(task);
    block->addTask(make<KPTask_ControlFlowBlockEnd>());
    return block;
}

String KPTask_ControlFlowBlock::uid() const
{
    // The fixed uids name an action's own workflows; a block of any type is known by its own uid.
    return ownUid();
}

void KPTask_ControlFlowBlock::addNewTask(const RefPtr<KPTask>& task)
{
    size_t count = tasks()->count();
    // An empty block has no end to stay in front of. With 4 tasks the new one goes in at index 3
    // and the block end moves to 4.
    if (!count)
        addTask(task);
    else
        insertTask(task, static_cast<int64_t>(count - 1));
}

String KPTask_ControlFlowBlock::dslStatementComment() const
{
    return KPTask::dslStatementComment(displayName());
}
