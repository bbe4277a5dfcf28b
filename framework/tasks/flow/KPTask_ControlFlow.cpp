/*
 * Keeps the blocks of a control-flow task and works out where a run goes after them. The owner's
 * visible blocks are flattened into one list, and each block's last task is taken as its block
 * end. To leave the structure, the code finds the closing block end of the last visible block in
 * the flat list and takes the task after it. Links run the other way: each block's tasks get the
 * owner as parent, and the search for an enclosing owner climbs those links.
 */
#include "tasks/flow/KPTask_ControlFlow.h"

#include "engine/KPFlatWorkflow.h"
#include "engine/KPRuntimeActionContext.h"
#include "engine/KPTasks.h"
#include "model/KPAction.h"
#include "model/KPFieldTableBuilder.h"
#include "runtime/Array.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Dictionary.h"
#include "tasks/flow/KPTask_ControlFlowBlock.h"
#include "tasks/flow/KPTask_ControlFlowBlockEnd.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPTask_ControlFlow,
    KPFieldTableBuilder table(b);
    table.answers({ .hasUI = false, .isControlFlowTask = true, .shouldRenderInDetails = false, .supportsCondition = false });
    table.field<&KPTask_ControlFlow::m_blocks>("blocks").setter<&KPTask_ControlFlow::setBlocks>())

KPTask_ControlFlow::KPTask_ControlFlow() : m_blocks(Array::create())
{
}

KPTask_ControlFlow::~KPTask_ControlFlow() = default;

void KPTask_ControlFlow::setBlocks(RefPtr<Array> blocks)
{
    // m_blocks is never left null, as the loops below use it unchecked. A mutable list is shared
    // with the caller, not copied; an immutable one is replaced by a mutable copy.
    if (!blocks)
        m_blocks = Array::create();
    else
        m_blocks = blocks->isMutable() ? std::move(blocks) : blocks->mutableCopy();
}

RefPtr<KPTask_ControlFlowBlock> KPTask_ControlFlow::blockAtIndex(size_t index) const
{
    // Gives null when the element is a stored record that is not a block.
    return m_blocks->at(index).as<KPTask_ControlFlowBlock>();
}

std::vector<RefPtr<KPTask_ControlFlowBlock>> KPTask_ControlFlow::visibleBlocks() const
{
    std::vector<RefPtr<KPTask_ControlFlowBlock>> visible;
    for (const auto& element : *m_blocks) {
        auto* block = element.as<KPTask_ControlFlowBlock>();
        if (block && !block->hidden())
            visible.emplace_back(block);
    }
    return visible;
}

size_t KPTask_ControlFlow::visibleBlockCount() const
{
    return visibleBlocks().size();
}

std::vector<RefPtr<KPTask>> KPTask_ControlFlow::flattenedTasks() const
{
    std::vector<RefPtr<KPTask>> list;
    appendFlattenedTasks(list);
    return list;
}

void KPTask_ControlFlow::appendFlattenedTasks(std::vector<RefPtr<KPTask>>& list) const
{
    for (const auto& block : visibleBlocks())
        block->appendFlattenedTasks(list);
}

size_t KPTask_ControlFlow::deepTaskCount() const
{
    size_t count = 0;
    for (const auto& block : visibleBlocks())
        count += block->deepTaskCount();
    return count;
}

size_t KPTask_ControlFlow::deepTaskCountIgnoringBlockEnds() const
{
    size_t count = 0;
    for (const auto& block : visibleBlocks())
        count += block->deepTaskCountIgnoringBlockEnds();
    return count;
}

RefPtr<KPTasks> KPTask_ControlFlow::subTasksForTask(const KPTask* task) const
{
    return controlFlowBlockForTask(task);
}

RefPtr<KPTask_ControlFlowBlock> KPTask_ControlFlow::controlFlowBlockForTask(const KPTask* task) const
{
    // Looks at direct members only: a task inside a nested IF is found by asking that IF, not the
    // task around it.
    for (const auto& element : *m_blocks) {
        auto* block = element.as<KPTask_ControlFlowBlock>();
        if (!block)
            continue;
        for (const auto& member : *block->tasks()) {
            if (member.object() == task)
                return block;
        }
    }
    return nullptr;
}

RefPtr<KPTask_ControlFlowBlock> KPTask_ControlFlow::controlFlowBlockForBlockEnd(const KPTask* blockEnd) const
{
    for (const auto& element : *m_blocks) {
        auto* block = element.as<KPTask_ControlFlowBlock>();
        // The empty check comes first so that last() is asked only of a block that has a last
        // task.
        if (block && !block->tasks()->isEmpty() && block->tasks()->last().object() == blockEnd)
            return block;
    }
    return nullptr;
}

RefPtr<KPTask_ControlFlow> KPTask_ControlFlow::controlFlowTaskForTask(const KPTask& task)
{
    return controlFlowTaskForTask(task, staticClass());
}

RefPtr<KPTask_ControlFlow> KPTask_ControlFlow::controlFlowTaskForTask(const KPTask& task, const ClassInfo& ownerClass)
{
    // The climb starts at the parent, so a control-flow task asked about itself gets the one
    // around it. The second class check is what makes the cast valid when the caller passes some
    // other class.
    for (RefPtr<KPTask> parent = task.parentTask(); parent; parent = parent->parentTask()) {
        if (parent->isKindOf(ownerClass) && parent->isKindOf(staticClass()))
            return static_cast<KPTask_ControlFlow*>(parent.get());
    }
    return nullptr;
}

RefPtr<KPTask> KPTask_ControlFlow::nextTaskForControlFlowBlockEnd(
    KPTask_ControlFlowBlockEnd& blockEnd, const RefPtr<KPActionContext>& context)
{
    return nextTaskForControlFlowBlockEnd(blockEnd, *this, context);
}

RefPtr<KPTask> KPTask_ControlFlow::closingBlockEnd() const
{
    // Hidden blocks do not count: for an IF whose ELSE is hidden, this is the end of the IF block.
    auto visible = visibleBlocks();
    if (visible.empty() || visible.back()->tasks()->isEmpty())
        return nullptr;
    return visible.back()->tasks()->last().asRef<KPTask>();
}

RefPtr<KPTask> KPTask_ControlFlow::nextTaskForControlFlowBlockEnd(
    const KPTask& blockEnd, const KPTask_ControlFlow& owner, const RefPtr<KPActionContext>& context)
{
    RefPtr<KPTask> closing = owner.closingBlockEnd();
    if (!closing)
        return workflowEndTask();
    // The run's flat list answers at once when it holds the block end; otherwise the workflow that holds
    // it is flattened as the action sees it.
    auto* run = dynamic_cast<KPRuntimeActionContext*>(context.get());
    if (const KPFlatWorkflow* flat = run ? run->flatWorkflow() : nullptr; flat && flat->indexOf(&blockEnd)) {
        // The search is for the owner's closing end, not for the block end that was reached, which
        // is how the end of an IF block jumps over its ELSE. With closing at position 6 of 9 tasks
        // the run goes to position 7; at position 8 nothing follows, so the workflow ends.
        auto position = flat->indexOf(closing.get());
        if (position && *position + 1 < flat->size())
            return RefPtr<KPTask>(&flat->at(*position + 1));
        return workflowEndTask();
    }
    auto owningAction = blockEnd.action();
    auto* action = dynamic_cast<KPAction*>(owningAction.get());
    auto workflow = action ? action->tasksForTask(&blockEnd) : nullptr;
    if (!workflow)
        return workflowEndTask();
    auto list = workflow->flattenedTasks();
    // The bound i + 1 keeps list[i + 1] in range and also copes with an empty list, where size() -
    // 1 would wrap around. A closing end in the last place is therefore not matched and falls
    // through to the workflow end.
    for (size_t i = 0; i + 1 < list.size(); ++i) {
        if (list[i] == closing)
            return list[i + 1];
    }
    return workflowEndTask();
}

RefPtr<KPTask> KPTask_ControlFlow::nextTaskAfterControlFlow(const RefPtr<KPActionContext>& context) const
{
    RefPtr<KPTask> closing = closingBlockEnd();
    if (!closing)
        return workflowEndTask();
    return nextTaskForControlFlowBlockEnd(*closing, *this, context);
}

RefPtr<KPTask> KPTask_ControlFlow::workflowEndTask()
{
    // Made once even when two run threads ask at the same time (a function-local static).
    static const RefPtr<KPTask> endTask = [] {
        auto task = make<KPTask>();
        task->setTitle("Workflow End");
        return task;
    }();
    return endTask;
}

void KPTask_ControlFlow::setAction(Object* action)
{
    KPTask::setAction(action);
    linkBlocks();
}

void KPTask_ControlFlow::setParentTask(KPTask* task)
{
    KPTask::setParentTask(task);
    linkBlocks();
}

void KPTask_ControlFlow::linkTo(Object* action, KPTask* parent)
{
    // Calls the base setters directly: this class's own overrides would each walk all the blocks,
    // so the structure would be linked twice.
    KPTask::setAction(action);
    KPTask::setParentTask(parent);
    linkBlocks();
}

void KPTask_ControlFlow::linkBlocks()
{
    RefPtr<Object> owningAction = action();
    for (const auto& element : *m_blocks) {
        if (auto* block = element.as<KPTask_ControlFlowBlock>())
            block->linkTasks(owningAction.get(), this);
    }
}

std::vector<String> KPTask_ControlFlow::listVariables(KPActionContext* context) const
{
    // The owner's own names come first, then those of every block, hidden ones included. Names
    // used more than once are not merged here.
    std::vector<String> names = KPTask::listVariables(context);
    for (const auto& element : *m_blocks) {
        if (auto* block = element.as<KPTask_ControlFlowBlock>()) {
            auto blockNames = block->listVariables(context);
            names.insert(names.end(), blockNames.begin(), blockNames.end());
        }
    }
    return names;
}

String KPTask_ControlFlow::dslStatementForBlocks(
    const std::vector<RefPtr<KPTask_ControlFlowBlock>>& blocks, size_t indentLevel) const
{
    StringBuilder text;
    for (size_t k = 0; k < blocks.size(); ++k) {
        String comment;
        if (!k) {
            comment = dslStatementComment();
        } else if (auto* first = blocks[k]->tasks()->first().as<KPTask>()) {
            // A later block whose first element is not a KPTask keeps the null comment.
            comment = KPTask::dslStatementComment(first->displayTitle().lowercased());
        }
        if (k)
            text.append(u",\n");
        text.append(KPTask::dslStatementForTasks(*blocks[k]->tasks(), indentLevel, comment));
    }
    return text.toString();
}
