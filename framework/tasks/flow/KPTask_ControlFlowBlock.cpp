#include "tasks/flow/KPTask_ControlFlowBlock.h"

#include "runtime/Array.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Dictionary.h"
#include "tasks/flow/KPTask_ControlFlowBlockEnd.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPTask_ControlFlowBlock,
    b.property<&KPTask_ControlFlowBlock::hidden, &KPTask_ControlFlowBlock::setHidden>("hidden"))

KPTask_ControlFlowBlock::KPTask_ControlFlowBlock()
{
    setUid(KPTask::nextUUID());
}

RefPtr<KPTask_ControlFlowBlock> KPTask_ControlFlowBlock::createWithTasks(const std::vector<RefPtr<KPTask>>& tasks)
{
    auto block = make<KPTask_ControlFlowBlock>();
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
    if (!count)
        addTask(task);
    else
        insertTask(task, static_cast<int64_t>(count - 1));
}

String KPTask_ControlFlowBlock::dslStatementComment() const
{
    return KPTask::dslStatementComment(displayName());
}

RefPtr<Dictionary> KPTask_ControlFlowBlock::store(const Value& context) const
{
    auto record = KPTasks::store(context);
    record->set("hidden", m_hidden);
    return record;
}

RefPtr<Object> KPTask_ControlFlowBlock::clone() const
{
    RefPtr<Object> copy = KPTasks::clone();
    if (auto* block = dynamic_cast<KPTask_ControlFlowBlock*>(copy.get()))
        block->m_hidden = m_hidden;
    return copy;
}
