/*
 * Builds the tasks that stand in for real kinds in the engine tests. The IF-like owner gets two
 * blocks, and its script text is put together from its function name and the blocks shown.
 */
#include "EngineTestKinds.h"

#include "runtime/Array.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Format.h"
#include "tasks/flow/KPTask_ControlFlowBlock.h"
#include "tasks/flow/KPTask_ControlFlowBlockStart.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(EngineTestCrop)
ORVEX_DEFINE_CLASS(EngineTestIf)

RefPtr<EngineTestIf> EngineTestIf::create(
    const std::vector<RefPtr<KPTask>>& ifTasks, const std::vector<RefPtr<KPTask>>& elseTasks)
{
    auto owner = make<EngineTestIf>();
    auto ifBlock = KPTask_ControlFlowBlock::createWithTasks(ifTasks);
    auto start = make<KPTask_ControlFlowBlockStart>();
    start->setTitle("ELSE");
    // The start always comes first, so even with no else tasks the ELSE block holds one task.
    std::vector<RefPtr<KPTask>> elseList { start };
    elseList.insert(elseList.end(), elseTasks.begin(), elseTasks.end());
    auto elseBlock = KPTask_ControlFlowBlock::createWithTasks(elseList);
    elseBlock->setDisplayName("else");
    owner->setBlocks(Array::create({ Value(ifBlock), Value(elseBlock) }));
    return owner;
}

String EngineTestIf::dslStatementWithIndentLevel(size_t indentLevel) const
{
    // Gives `_if("x",`, a new line, the blocks' statements and the closing bracket; "x" is a fixed
    // condition.
    return format("%@(\"x\",\n%@)", { taskFunctionName(), dslStatementForBlocks(visibleBlocks(), indentLevel) });
}

RefPtr<EngineTestCrop> makeCrop(const char* title)
{
    auto task = make<EngineTestCrop>();
    // Without a title the task falls back on its default.
    if (title)
        task->setTitle(title);
    return task;
}
