/*
 * Drives a run through its flat list of tasks, with the run context as the state shared by the
 * loop, the tasks and the client. run picks the position, performStep surrounds one task with the
 * client's notices, exception handling and cleanup, and checkAndPerform decides whether the task
 * is performed, skipped or refused. The result and the next task left in the context then decide
 * where the loop goes. prepareRunContext and tasksForRun supply the variables and the list, so
 * they belong before the loop.
 */
#include "engine/KPWorkflowRunner.h"

#include "engine/KPFlatWorkflow.h"
#include "engine/KPRuntimeActionContext.h"
#include "engine/KPTask.h"
#include "engine/KPTasks.h"
#include "engine/KPVariableNames.h"
#include "engine/KPWorkflowRunnerClient.h"
#include "loop/Thread.h"
#include "model/KPAction.h"
#include "model/KPInitializationAction.h"
#include "runtime/Array.h"
#include "runtime/Exception.h"
#include "runtime/Log.h"
#include "runtime/Set.h"
#include "runtime/Format.h"
#include "tasks/flow/KPTask_ControlFlow.h"
#include "ui/Appearance.h"
#include "ui/ViewController.h"

using namespace Orvex;

// Asks about the calling thread, so the answer is that of the run only when called on the run's
// thread.
bool KPWorkflowRunnerClient::isCancelled()
{
    return Thread::isCurrentCancelled();
}

// One object serves the whole run: the loop resets index, task and failure for each task, and
// performStep empties the access array.
struct KPWorkflowRunner::Step {
    size_t index { 0 };
    KPTask* task { nullptr };
    Value parent;
    // Accesses the task needs and the action has not been granted; made on the first task that needs any.
    RefPtr<Array> missingAccesses;
    // The loop's own message for a result of 1.
    String failure;
};

namespace {

String actionDisplayName(const KPRuntimeActionContext& context)
{
    auto* action = dynamic_cast<KPAction*>(context.action().get());
    return action ? action->displayName() : String();
}

// The screen the task presents over: what the parent presents, else the parent itself.
Value presentingParent(const Value& parent)
{
    auto* controller = parent.as<ViewController>();
    if (!controller)
        return parent;
    // Looks one level up only: if A presents B and B presents C, parent A gives B.
    auto presented = controller->presentedViewController();
    return presented ? Value(presented) : parent;
}

int64_t interfaceStyleFor(const Value& parent)
{
    auto* controller = parent.as<ViewController>();
    bool presentsNothing = !controller || !controller->presentedViewController();
    // The || binds before the ?:, so a parent that presents nothing gives 2 in any appearance, and
    // one that presents gives 2 only in the dark style.
    return presentsNothing || Appearance::currentInterfaceStyle() == InterfaceStyle::Dark ? 2 : 1;
}

} // namespace

// The context is retained, but the workflow and the client are plain references that must outlive
// the runner.
KPWorkflowRunner::KPWorkflowRunner(KPRuntimeActionContext& context, const KPFlatWorkflow& workflow, KPWorkflowRunnerClient& client)
    : m_context(&context)
    , m_workflow(workflow)
    , m_client(client)
{
}

KPWorkflowRunner::Outcome KPWorkflowRunner::run(const Value& parent)
{
    KPRuntimeActionContext& context = *m_context;
    context.adoptByCurrentThread();
    context.setFlatWorkflow(&m_workflow);

    Outcome outcome;
    const size_t count = m_workflow.size();
    // In a list of 5, a start of 3 begins at the fourth task, while -2 becomes 5 and a start of 7
    // is beyond the end. Neither of those performs a task, and the outcome stays Success at index
    // 0.
    int64_t start = context.currentTaskIndex();
    // Compared as unsigned: a negative position ends the loop at once; an unset one starts at the top.
    size_t index = start == KPRuntimeActionContext::unsetTaskIndex ? 0 : start < 0 ? count : static_cast<size_t>(start);
    Step step;
    step.parent = parent;
    const Object* endTask = KPTask_ControlFlow::workflowEndTask().get();
    while (index < count) {
        step.index = index;
        step.task = &m_workflow.at(index);
        step.failure = String();
        KPTaskResult result = performStep(step);
        // Recorded before the decision: a run that task 2 of 5 stops reports index 2, while one
        // that goes on has the index overwritten below and reports 5 at the end.
        outcome.result = result;
        outcome.index = index;

        bool goesOn = false;
        switch (result) {
        case KPTaskResult::Failed:
        case KPTaskResult::Cancelled: {
            // The task's own settings decide whether the run ends. The result is kept either way,
            // so a last task that fails without stopping leaves Failed with the index at the
            // list's length.
            bool stops = result == KPTaskResult::Failed ? step.task->stopActionOnFail() : step.task->stopActionOnCancel();
            if (!stops) {
                m_client.runContinuesAfterTask(context, *step.task);
                goesOn = true;
            }
            break;
        }
        case KPTaskResult::Suspended:
            // In a list of 5, a task suspended at 4 has nothing after it (5 < 5 is false), so the
            // run is parked only for the variable or the launching state. A run that is not parked
            // ends as Suspended with hibernated false.
            if (!context.finishAction() && context.hibernateAction()
                && (context.valueForVariable(String("orvex-root-action-uid")) || context.launchingOrvex() || index + 1 < count)) {
                m_client.saveSuspendedAction(context, index);
                outcome.hibernated = true;
            }
            break;
        case KPTaskResult::StoppedAsSuccess:
            // Changes the outcome only; the context's task result still says StoppedAsSuccess.
            outcome.result = KPTaskResult::Success;
            break;
        default:
            goesOn = true;
            break;
        }
        if (!goesOn)
            break;

        // Cancellation wins over a requested jump and is noticed only between tasks; the outcome
        // keeps the last task's result.
        Value next = context.nextTask();
        if (m_client.isCancelled() || next.object() == endTask) {
            index = count;
        } else if (!next) {
            ++index;
        } else {
            auto* task = next.as<KPTask>();
            // A jump may go backwards, which is how a task can repeat. A next value that is no
            // task, or a task outside this list, ends the run instead of falling through to the
            // following position.
            auto position = task ? m_workflow.indexOf(task) : std::nullopt;
            index = position ? *position : count;
        }
        outcome.index = index;
    }
    // The context must not keep a pointer to a list that it does not own once the loop is over.
    context.setFlatWorkflow(nullptr);
    return outcome;
}

KPTaskResult KPWorkflowRunner::performStep(Step& step)
{
    KPRuntimeActionContext& context = *m_context;
    // Without this, a jump made by an earlier task would be taken again after this one.
    context.setNextTask({});
    context.setCurrentTaskIndex(static_cast<int64_t>(step.index));
    // Names left from an earlier task would make a task whose condition does not hold look like
    // one with denied access.
    if (step.missingAccesses)
        step.missingAccesses->removeAll();

    KPTaskResult result;
    try {
        m_client.performStartedForTask(context, *step.task);
        result = checkAndPerform(step);
    } catch (const Exception& exception) {
        Log::exception(exception);
        step.failure = exception.description();
        result = KPTaskResult::Failed;
    } catch (const std::exception& exception) {
        Log::exception(exception);
        step.failure = String(exception.what());
        result = KPTaskResult::Failed;
    }
    // A message already in the context wins over the loop's own.
    if (result == KPTaskResult::Failed && !step.failure.isNull() && context.failMessage().isNull())
        context.setFailMessage(step.failure);

    // The result is settled by now, so an exception from these closing steps is logged and does
    // not change it.
    try {
        if (result == KPTaskResult::Failed)
            m_client.taskFailed(context, *step.task, step.failure);
        m_client.performEndedForTask(context, *step.task, result);
        // A suspended task has not finished, so what it holds is left alone.
        if (result != KPTaskResult::Suspended)
            step.task->cleanupAfterPerform();
    } catch (const Exception& exception) {
        Log::exception(exception);
    } catch (const std::exception& exception) {
        Log::exception(exception);
    }
    context.setTaskResult(result);
    return result;
}

KPTaskResult KPWorkflowRunner::checkAndPerform(Step& step)
{
    KPRuntimeActionContext& context = *m_context;
    KPTask& task = *step.task;
    // Set before the checks: their messages and questions are shown through the task's run.
    task.setRuntimeContext(m_context);
    String conditionError;
    // A false answer with conditionError still null means a plain skip; a text in it leads to the
    // question below.
    bool runs = task.checkCondition(context, &conditionError);
    if (runs) {
        // Once some task has needed an access, the array exists and each later task whose
        // condition holds goes through the access check too.
        if (!step.missingAccesses && task.accessRequired())
            step.missingAccesses = Array::create();
        runs = !step.missingAccesses || task.checkAccessGranted(*step.missingAccesses);
    }

    if (runs) {
        m_client.willPerformTask(context, task);
        Value parent = step.parent ? step.parent : m_context->taskParent();
        task.setProgressUserInterfaceStyle(interfaceStyleFor(parent));
        KPTaskResult result = task.perform(m_context, presentingParent(parent));
        // Not reached when perform throws; performEndedForTask is the notice that follows in that
        // case.
        m_client.didPerformTask(context, task);
        return result;
    }

    if (step.missingAccesses && !step.missingAccesses->isEmpty()) {
        StringBuilder names;
        for (const auto& access : *step.missingAccesses) {
            if (!names.isEmpty())
                names.append(u"\n");
            names.append(KPAction::accessNameForObject(access));
        }
        step.failure = format("Access denied for '%@' task while accessing: %@", { task.displayTitle(), names.toString() });
        // Set directly, so it replaces an earlier message, unlike the fallback in performStep.
        context.setFailMessage(step.failure);
        if (m_client.showsAccessMessages())
            task.showMessageWithTitleAndWait(actionDisplayName(context), step.failure);
        else
            Log::write(step.failure);
        return KPTaskResult::Failed;
    }

    if (!conditionError.isNull()) {
        String message = format("For task \"%@\": %@\n\nContinue action \"%@\"?",
            { task.displayTitle(), conditionError, actionDisplayName(context) });
        // The block writes into this local, so the call has to last until the question is
        // answered.
        int32_t answer = 0;
        if (!task.showQuestionWithTitleAndWait("Condition Error", message, [&answer](int32_t option) { answer = option; })) {
            // Nobody can answer: the task fails with the reason instead of waiting for ever.
            step.failure = format("For task \"%@\": %@", { task.displayTitle(), conditionError });
            Log::write(step.failure);
            return KPTaskResult::Failed;
        }
        // Option 1 goes on past the task without performing it. Another answer is Cancelled, and
        // stopActionOnCancel then decides about the run.
        return answer == 1 ? KPTaskResult::Success : KPTaskResult::Cancelled;
    }

    // A condition that does not hold skips the task; a disabled block owner skips its blocks with it.
    // STOP and BREAK are control flow too but own no blocks: they are skipped alone.
    if (task.disabled() && task.isControlFlowTask()) {
        // The loop reads this right after the step. For an owner at 2 whose blocks fill 3 to 6,
        // the run goes on at 7 instead of entering the block at 3.
        if (auto* owner = dynamic_cast<KPTask_ControlFlow*>(&task))
            context.setNextTask(Value(owner->nextTaskAfterControlFlow(m_context)));
    }
    return KPTaskResult::Success;
}

void KPWorkflowRunner::prepareRunContext(KPRuntimeActionContext& context, const KPAction& action)
{
    const auto& reserved = KPVariableNames::shared();
    if (!context.valueForVariable(reserved.actionPerformType))
        context.setValueForVariable(reserved.actionPerformType, Value(int64_t(1)));
    auto arguments = action.inputArgumentList();
    if (!arguments)
        return;
    for (const auto& argument : *arguments) {
        if (!argument.object())
            continue;
        String name = KPAction::variableNameForString(argument.valueForKey("name").string());
        Value value = argument.valueForKey("value");
        if (name.isEmpty() || !value)
            continue;
        // A default that is not text is expanded from its description, so what gets stored is
        // text. Each one is stored before the next is looked at, so of two arguments with the same
        // name the first non-empty one stays.
        String expanded = context.expandMacro(value.isString() ? value.string() : value.description(), true);
        // Arguments that the caller passed win over the declared defaults.
        if (!expanded.isEmpty() && !context.valueForVariable(name))
            context.setValueForVariable(name, expanded);
    }
}

std::vector<RefPtr<KPTask>> KPWorkflowRunner::tasksForRun(const KPAction& action)
{
    RefPtr<KPTasks> workflow = action.isKindOf(KPInitializationAction::staticClass()) ? action.initializationTasks() : action.runtimeTasks();
    // Without a workflow the list is empty, and a run over it ends at once as Success.
    return workflow ? workflow->flattenedTasks() : std::vector<RefPtr<KPTask>> {};
}
