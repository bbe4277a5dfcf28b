/*
 * Evaluates a condition and sends the run into one of two blocks by setting its next task. A new
 * task gets both blocks at once, and showing or hiding ELSE toggles a flag on the second block
 * instead of removing it. perform, elseBlock and the DSL text all go by that same option, so a
 * hidden ELSE keeps its tasks but is neither run nor written out.
 */
#include "tasks/flow/KPTask_If.h"

#include "engine/KPRuntimeActionContext.h"
#include "model/KPFieldTableBuilder.h"
#include "runtime/Array.h"
#include "runtime/Format.h"
#include "tasks/flow/KPTask_ControlFlowBlock.h"
#include "tasks/flow/KPTask_ControlFlowBlockEnd.h"
#include "tasks/flow/KPTask_ControlFlowBlockStart.h"
#include "tasks/flow/KPFlowSupport.h"
#include "utilities/NSStringExtended.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPTask_If,
    KPFieldTableBuilder table(b);
    table.answers({ .defaultTitle = "IF", .taskFunctionName = "if", .isVoidTaskFunction = true, .isParameterLessTaskFunction = false });
    table.hide(KPTaskRows::title | KPTaskRows::value);
    table.inGroup(1);
    table.field<&KPTask_If::m_expression>("expression")
        .expanded()
        .form("Condition", KPEditors::note("expression", 1).allowSwitchKeyboardType(), KPPropertyRecipe::Mandatory);
    table.field<&KPTask_If::m_showElseBlock>("showElseBlock")
        .setter<&KPTask_If::setShowElseBlock>()
        .form("Show ELSE", KPEditors::boolean()))

RefPtr<KPTask_If> KPTask_If::ifWithExpression(
    const String& expression, const std::vector<RefPtr<KPTask>>& ifTasks, const std::vector<RefPtr<KPTask>>& elseTasks)
{
    auto task = KPTask::newTask<KPTask_If>(1);
    task->setExpression(expression);
    KPFlowSupport::prependTasks(*task->ifBlock(), ifTasks, 0);
    if (!elseTasks.empty()) {
        // Must come before the next line, as elseBlock() returns null while ELSE is hidden and its
        // result is dereferenced there.
        task->setShowElseBlock(true);
        // Index 1 leaves the "{" marker in front, so the block reads marker, given tasks, end
        // marker.
        KPFlowSupport::prependTasks(*task->elseBlock(), elseTasks, 1);
    }
    return task;
}

void KPTask_If::initializeNewTask(int64_t tasksType)
{
    KPTask_ControlFlow::initializeNewTask(tasksType);
    auto ifBlock = make<KPTask_ControlFlowBlock>();
    ifBlock->addTask(KPFlowSupport::blockEnd("Add Task to IF"));
    auto elseBlock = make<KPTask_ControlFlowBlock>();
    elseBlock->setDisplayName("else");
    // The ELSE block needs a marker to be entered by a jump; the IF block above has just its end
    // marker.
    auto start = make<KPTask_ControlFlowBlockStart>();
    start->setTitle("ELSE");
    elseBlock->addTask(start);
    elseBlock->addTask(KPFlowSupport::blockEnd("Add Task to ELSE"));
    setBlocks(Array::create({ Value(ifBlock), Value(elseBlock) }));
    KPFlowSupport::linkBlocks(*this);
    // Comes after setBlocks, because the setter can update the second block's hidden flag only
    // once that block exists.
    setShowElseBlock(true);
}

void KPTask_If::setShowElseBlock(bool show)
{
    m_showElseBlock = show;
    // The option can be set before the blocks are there; then just the flag is stored.
    if (blocks() && blocks()->count() > 1) {
        if (auto block = blockAtIndex(1))
            block->setHidden(!show);
    }
    fieldDidChange(0);
}

RefPtr<KPTask_ControlFlowBlock> KPTask_If::ifBlock() const
{
    return blocks() && blocks()->count() ? blockAtIndex(0) : nullptr;
}

RefPtr<KPTask_ControlFlowBlock> KPTask_If::elseBlock() const
{
    if (!m_showElseBlock || !blocks() || blocks()->isEmpty())
        return nullptr;
    return blockAtIndex(blocks()->count() - 1);
}

KPTaskResult KPTask_If::perform(const RefPtr<KPActionContext>& context, const Value&)
{
    auto* run = keepRunContext(context);
    if (!run || !KPFlowSupport::requireCondition(*this, m_expression))
        return KPTaskResult::Failed;
    String error;
    // A false result alone does not tell a condition that fails to hold from one that could not be
    // evaluated, so the error string decides: null means the answer counts.
    bool holds = checkCondition(m_expression, *run, &error);
    if (!error.isNull()) {
        onConditionError(error);
        return KPTaskResult::Failed;
    }
    // There are three ways on. A condition that holds leads to the first IF task, and one that
    // does not leads to the first ELSE task if ELSE is shown. With ELSE hidden, the IF block's
    // last task is passed to nextTaskForControlFlowBlockEnd, so the run leaves as if that block
    // had just ended.
    RefPtr<KPTask> next;
    if (holds)
        next = KPFlowSupport::firstTask(ifBlock());
    else if (auto block = elseBlock())
        next = KPFlowSupport::firstTask(block);
    else if (auto block = ifBlock(); block && !block->tasks()->isEmpty())
        next = nextTaskForControlFlowBlockEnd(*block->tasks()->last().as<KPTask>(), *this, context);
    run->setNextTask(Value(next));
    return KPTaskResult::Success;
}

String KPTask_If::description() const
{
    return format("(%@)", { m_expression.isNull() ? String::empty() : m_expression });
}

String KPTask_If::descriptionMarkup() const
{
    return KPFlowSupport::conditionMarkup(m_expression, {});
}

String KPTask_If::dslStatementWithIndentLevel(size_t indentLevel) const
{
    std::vector<RefPtr<KPTask_ControlFlowBlock>> shown { ifBlock() };
    if (m_showElseBlock && blocks()->count() > 1)
        shown.push_back(blockAtIndex(1));
    // A null expression is written as an empty quoted string, so the statement keeps its condition
    // argument.
    return dslStatement({ Value(NSStringExtended::escapeAndQuote(m_expression.isNull() ? String::empty() : m_expression)),
        Value(dslStatementForBlocks(shown, indentLevel)) });
}
