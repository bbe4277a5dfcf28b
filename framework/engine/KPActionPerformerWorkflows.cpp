// The run's workflow before its first task: included tasks expanded, the action's other workflows
// appended as callable copies; and the return from a called copy after a failure.

#include "engine/KPActionPerformer.h"

#include "engine/KPIncludeTasks.h"
#include "engine/KPRuntimeActionContext.h"
#include "engine/KPTasks.h"
#include "model/KPAction.h"
#include "model/KPInitializationAction.h"
#include "runtime/Array.h"
#include "runtime/Format.h"
#include "runtime/Log.h"
#include "ui/AlertController.h"
#include "ui/Presenter.h"
#include "utilities/UIAlertControllerExtended.h"
#include "tasks/flow/KPFlowSupport.h"
#include "tasks/flow/KPTask_ControlFlowBlock.h"
#include "tasks/flow/KPTask_Stop.h"
#include "tasks/flow/KPTask_WorkflowToCall.h"
#include <unordered_map>

using namespace Orvex;

namespace {

// Nested includes deeper than this are taken for a cycle the source check could not see.
constexpr size_t maximumIncludeDepth = 32;

RefPtr<KPTasks> workflowToPrepare(const KPAction& action)
{
    return action.isKindOf(KPInitializationAction::staticClass()) ? action.initializationTasks() : action.runtimeTasks();
}

// What an include stands for, to find it again among the includes that enclose it.
String includeSource(const KPTask& task, KPIncludeTasks& include, KPRuntimeActionContext& context)
{
    return task.className() + "\n" + include.includeTasksSource(context);
}

RefPtr<KPTask_ControlFlow> wrapperWithCopies(const KPTasks& included)
{
    std::vector<RefPtr<KPTask>> copies;
    for (const auto& element : *included.tasks()) {
        if (auto* task = element.as<KPTask>())
            copies.emplace_back(static_cast<KPTask*>(task->clone().get()));
    }
    auto wrapper = make<KPTask_ControlFlow>();
    wrapper->setBlocks(Array::create({ Value(KPTask_ControlFlowBlock::createWithTasks(copies)) }));
    KPFlowSupport::linkBlocks(*wrapper);
    for (const auto& task : wrapper->flattenedTasks())
        task->setIncluded(true);
    return wrapper;
}

// By identity: copies of a task compare equal.
int64_t positionOf(const KPTasks& container, const KPTask& task)
{
    const auto& items = container.tasks()->items();
    for (size_t index = 0; index < items.size(); ++index) {
        if (items[index].object() == &task)
            return int64_t(index);
    }
    return -1;
}

bool holdsTasks(const KPTasks& workflow)
{
    for (const auto& element : *workflow.tasks()) {
        if (element.as<KPTask>())
            return true;
    }
    return false;
}

} // namespace

bool KPActionPerformer::includeActions(KPRuntimeActionContext& context)
{
    auto* action = runActionOf(context);
    RefPtr<KPTasks> workflow = action ? workflowToPrepare(*action) : nullptr;
    if (!workflow)
        return true;
    // Each wrapper made here, with what it stands for: an include inside wrappers that already stand
    // for the same source would expand without end.
    std::unordered_map<const KPTask*, String> sources;
    for (bool changed = true; changed;) {
        changed = false;
        for (const auto& task : workflow->flattenedTasks()) {
            auto* include = dynamic_cast<KPIncludeTasks*>(task.get());
            if (!include)
                continue;
            String title = include->includeTasksTitle(context);
            String source = includeSource(*task, *include, context);
            size_t depth = 0;
            bool cycle = false;
            for (RefPtr<KPTask> owner = task->parentTask(); owner; owner = owner->parentTask()) {
                auto found = sources.find(owner.get());
                if (found == sources.end())
                    continue;
                ++depth;
                cycle = cycle || found->second == source;
            }
            if (cycle || depth >= maximumIncludeDepth) {
                failPreparation(context, *action, format("Unable to include tasks from: '%@'. It includes itself.", { title }));
                return false;
            }
            RefPtr<KPTasks> included = include->includeTasks(context);
            if (!included) {
                failPreparation(context, *action, format("Unable to include tasks from: '%@'", { title }));
                return false;
            }
            if (!holdsTasks(*included))
                continue;
            RefPtr<KPTask> owner = task->parentTask();
            RefPtr<KPTasks> container = owner ? owner->subTasksForTask(task.get()) : workflow;
            int64_t index = container ? positionOf(*container, *task) : -1;
            if (index < 0)
                continue;
            auto wrapper = wrapperWithCopies(*included);
            sources.emplace(wrapper.get(), source);
            container->updateTask(wrapper, index);
            changed = true;
        }
    }
    return true;
}

bool KPActionPerformer::linkWorkflows(KPRuntimeActionContext& context)
{
    auto* action = runActionOf(context);
    RefPtr<KPTasks> workflow = action ? workflowToPrepare(*action) : nullptr;
    RefPtr<Array> candidates = action ? action->workflows() : nullptr;
    if (!workflow || !candidates || candidates->count() == 0)
        return true;
    // The run's own flow ends here as a success; the copies behind it run only when called.
    workflow->addTask(make<KPTask_Stop>());
    for (const auto& element : *candidates) {
        auto* candidate = element.as<KPTasks>();
        if (!candidate)
            continue;
        context.registerLinkedWorkflow(candidate->uid(), workflow->tasks()->count());
        workflow->addTask(KPTask_WorkflowToCall::callWithWorkflow(*candidate));
    }
    return true;
}

void KPActionPerformer::maybeEndLinkedWorkflowForTask(KPTask& task, KPRuntimeActionContext& context)
{
    auto call = KPTask_ControlFlow::controlFlowTaskForTask(task, KPTask_WorkflowToCall::staticClass());
    auto block = call ? call->blockAtIndex(0) : nullptr;
    if (!block || block->tasks()->count() == 0)
        return;
    const auto& tasks = block->tasks()->items();
    context.setNextTask(tasks[tasks.size() - 1]);
}

void KPActionPerformer::failPreparation(KPRuntimeActionContext& context, const KPAction& action, const String& message)
{
    context.setFailMessage(message);
    Log::write(message);
    if (context.actionPerformType() == 4)
        return;
    String title = action.displayName();
    // Copies: a cancelled run stops waiting while the main loop may be showing the alert.
    Presenter::presentAndWait(context.condition(), [title, message](Presenter::Done done) -> RefPtr<ViewController> {
        auto alert = UIAlertControllerExtended::showWithTitle(title, message, [done](AlertController&, int32_t) { done(); });
        return alert && alert->presentingViewController() ? RefPtr<ViewController>(alert) : nullptr;
    });
}
