/*
 * Decides what an interaction task does when no screen can be shown, picks the text of message
 * tasks, and lends a task another run context for one call. A caller tests canAsk first and turns
 * to answerWithoutAsking only when it is false.
 */
#include "tasks/interaction/KPInteractionSupport.h"

#include "engine/KPRuntimeActionContext.h"
#include "engine/KPTask.h"
#include "runtime/Format.h"
#include "runtime/Log.h"
#include "ui/Presenter.h"

using namespace Orvex;

namespace KPInteractionSupport {

bool canAsk(const KPTask& task)
{
    return task.canShowMessage() && Presenter::current()->canPresent();
}

KPTaskResult answerWithoutAsking(KPTask& task, KPRuntimeActionContext& run, const Value& given, const char* kind)
{
    if (given) {
        Log::write("%@ '%@' took its input: nothing can ask here", { Value(kind), Value(task.displayTitle()) });
        // Only this path writes the output; on failure the output is left untouched and the run
        // gets a fail message instead.
        task.setValueForOutVariable(given);
        return KPTaskResult::Success;
    }
    Log::write("%@ '%@' failed: nothing can ask here", { Value(kind), Value(task.displayTitle()) });
    run.setFailMessage(format("%@ cannot ask here", { Value(kind) }));
    return KPTaskResult::Failed;
}

String messageOrInput(KPTask& task)
{
    if (task.defaultValue())
        return task.defaultValue().description();
    Value input = task.valueForInVariable();
    return input ? input.description() : String();
}

bool messageTakesInput(const KPTask& task)
{
    String text = task.defaultValue() ? task.defaultValue().description() : String();
    return text.isEmpty() || KPTask::takesInputInText(text);
}

// Without a run the message is still shown, but no fail message is recorded.
KPTaskResult failOutsideForm(KPTask& task, KPRuntimeActionContext* run)
{
    task.showMessageWithTitleAndWait({}, onlyInsideFormMessage);
    if (run)
        run->setFailMessage(onlyInsideFormMessage);
    return KPTaskResult::Failed;
}

FormCall::FormCall(KPTask& task, KPActionContext& context)
    : m_task(task)
    , m_previous(task.runtimeContext())
{
    // A context that is not a runtime one casts to null, so the task then has no run context
    // during the call.
    task.setRuntimeContext(RefPtr<KPRuntimeActionContext>(dynamic_cast<KPRuntimeActionContext*>(&context)));
}

// Runs on exceptions too, and nested calls unwind in reverse order, each putting back what it
// found.
FormCall::~FormCall()
{
    m_task.setRuntimeContext(m_previous);
}

} // namespace KPInteractionSupport
