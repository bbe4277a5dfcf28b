/*
 * Ends a surrounding loop from within its body. The search climbs the parent tasks to a loop, and
 * the run's next task is then set to the one that follows that loop's closing block end. If there
 * is no run, no matching loop or no closing end, the next task is left alone and the result is
 * still a success.
 */
#include "tasks/flow/KPTask_Break.h"

#include "engine/KPActionContext.h"
#include "engine/KPRuntimeActionContext.h"
#include "model/KPFieldTableBuilder.h"
#include "runtime/Set.h"
#include "tasks/flow/KPTask_Loop.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPTask_Break,
    KPFieldTableBuilder table(b);
    table.answers({ .defaultTitle = "BREAK", .taskFunctionName = "break", .isVoidTaskFunction = true, .isParameterLessTaskFunction = true,
        .isControlFlowTask = true, .shouldRenderInDetails = false });
    table.hide(KPTaskRows::value);
    table.inGroup(1);
    table.field<&KPTask_Break::m_label>("label").form("Loop", KPEditors::text("label", 0)))

RefPtr<KPTask_Loop> KPTask_Break::loopForTask(const KPTask& task, const String& label)
{
    // With a loop "b" inside a loop "A", an empty label finds "b", "a" finds "A" and "c" finds
    // nothing.
    for (RefPtr<KPTask> ancestor = task.parentTask(); ancestor; ancestor = ancestor->parentTask()) {
        auto* loop = dynamic_cast<KPTask_Loop*>(ancestor.get());
        if (loop && (label.isEmpty() || loop->label().equalsIgnoringCase(label)))
            return RefPtr<KPTask_Loop>(loop);
    }
    return nullptr;
}

KPTaskResult KPTask_Break::perform(const RefPtr<KPActionContext>& context, const Value&)
{
    auto* run = keepRunContext(context);
    RefPtr<KPTask_Loop> loop = loopForTask(*this, m_label);
    RefPtr<KPTask> closing = loop ? loop->closingBlockEnd() : nullptr;
    if (!run || !closing)
        return KPTaskResult::Success;
    // The next task is asked for from the loop's closing block end, and before the loop is told
    // that it has finished; only then is it handed to the run.
    RefPtr<KPTask> next = KPTask_ControlFlow::nextTaskForControlFlowBlockEnd(*closing, *loop, context);
    loop->loopFinished(*run);
    run->setNextTask(Value(next));
    return KPTaskResult::Success;
}

bool KPTask_Break::takesInput() const
{
    // A label can hold macros, so the task counts as taking input when one of them names "$in" or
    // "input".
    auto names = KPActionContext::listVariablesForMacro(m_label);
    return names && (names->contains(Value(String("$in"))) || names->contains(Value(String("input"))));
}

String KPTask_Break::descriptionMarkup() const
{
    return m_label.isEmpty() ? String::empty() : taggedProp(Value(m_label));
}
