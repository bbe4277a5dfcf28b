/*
 * Runs a block of tasks for as long as a condition expression holds, leaving the looping itself to
 * KPTask_Loop and supplying the condition check. The check reports through the run's task result:
 * Success at its start, Failed when the expression cannot be evaluated. Perform returns that
 * result, so an error in the condition is told apart from a condition that is simply false.
 */
#include "tasks/flow/KPTask_While.h"

#include "engine/KPRuntimeActionContext.h"
#include "engine/KPVariableReference.h"
#include "model/KPFieldTableBuilder.h"
#include "runtime/Format.h"
#include "tasks/flow/KPFlowSupport.h"
#include "tasks/flow/KPTask_ControlFlowBlock.h"
#include "utilities/NSStringExtended.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPTask_While,
    KPFieldTableBuilder table(b);
    table.answers({ .defaultTitle = "WHILE", .taskFunctionName = "while", .isVoidTaskFunction = true, .isParameterLessTaskFunction = false });
    table.hide(KPTaskRows::input);
    table.inGroup(1);
    table.field<&KPTask_While::m_expression>("expression")
        .expanded()
        .form("Condition", KPEditors::note("expression", 1).allowSwitchKeyboardType(), KPPropertyRecipe::Mandatory);
    table.describe(KPPropertyRecipe("label", "Label", KPEditors::text("text", 0))))

RefPtr<KPTask_While> KPTask_While::whileWithExpression(const String& expression, const std::vector<RefPtr<KPTask>>& tasks)
{
    auto task = KPTask::newTask<KPTask_While>(1);
    task->setExpression(expression);
    // Inserted at index 0 of the loop's first block, ahead of whatever newTask has already put
    // there.
    KPFlowSupport::prependTasks(*task->blockAtIndex(0), tasks, 0);
    return task;
}

bool KPTask_While::checkLoopCondition(KPActionContext& context)
{
    auto* run = dynamic_cast<KPRuntimeActionContext*>(&context);
    // Reset at each check, so a Failed left by an earlier task does not become the loop's own
    // result.
    if (run)
        run->setTaskResult(KPTaskResult::Success);
    // The whole text must match: "Yes" returns here, while " yes" with a leading space goes on to
    // checkCondition.
    if (m_expression.equalsIgnoringCase("true") || m_expression.equalsIgnoringCase("yes"))
        return true;
    String error;
    bool holds = checkCondition(m_expression, context, &error);
    // The error decides before the outcome does: once a message is set, holds is ignored and the
    // loop ends.
    if (!error.isNull()) {
        if (run)
            run->setTaskResult(KPTaskResult::Failed);
        onConditionError(error);
        return false;
    }
    return holds;
}

KPTaskResult KPTask_While::perform(const RefPtr<KPActionContext>& context, const Value& parent)
{
    auto* run = keepRunContext(context);
    if (!run || !KPFlowSupport::requireCondition(*this, m_expression))
        return KPTaskResult::Failed;
    KPTask_Loop::perform(context, parent);
    // The base's return value is dropped in favor of the run's result, where checkLoopCondition
    // records a failure.
    return run->taskResult();
}

String KPTask_While::description() const
{
    String condition = m_expression.isNull() ? String::empty() : m_expression;
    // Condition "x > 1" with label "Retry" gives "(x > 1) : Retry"; a null condition without a
    // label gives "()".
    return label().isEmpty() ? format("(%@)", { condition }) : format("(%@) : %@", { condition, label() });
}

String KPTask_While::descriptionMarkup() const
{
    return KPFlowSupport::conditionMarkup(m_expression, label());
}

String KPTask_While::dslStatementWithIndentLevel(size_t indentLevel) const
{
    return dslStatement({ Value(NSStringExtended::escapeAndQuote(m_expression.isNull() ? String::empty() : m_expression)),
        Value(dslStatementForBlocks({ blockAtIndex(0) }, indentLevel)) });
}
