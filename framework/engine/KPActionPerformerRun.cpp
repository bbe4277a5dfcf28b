// The start and end of a run around the run loop, on the run's own thread.

#include "engine/KPActionPerformer.h"

#include "crypto/UUID.h"
#include "engine/KPActionPerformerPlaceholder.h"
#include "engine/KPActionPerformerQueue.h"
#include "engine/KPActionPerformerRunThread.h"
#include "engine/KPActionPerformerScheduler.h"
#include "engine/KPFlatWorkflow.h"
#include "engine/KPInUseRegistry.h"
#include "engine/KPLocalActionContext.h"
#include "engine/KPRuntimeActionContext.h"
#include "engine/KPTask.h"
#include "engine/KPTasks.h"
#include "engine/KPVariableNames.h"
#include "engine/KPWorkflowRunner.h"
#include "engine/KPWorkflowRunnerClient.h"
#include "fs/FileSystem.h"
#include "glance/KPGlance.h"
#include "loop/RunLoop.h"
#include "loop/Thread.h"
#include "model/KPAction.h"
#include "model/KPActionDataSource.h"
#include "model/KPInitializationAction.h"
#include "model/KPOpaqueRecord.h"
#include "model/KPRuntimeAction.h"
#include "model/KPSettings.h"
#include "runtime/Array.h"
#include "runtime/Dictionary.h"
#include "runtime/Exception.h"
#include "runtime/Format.h"
#include "runtime/Log.h"
#include "services/KPContactsSupport.h"
#include "services/KPOrvexSupport.h"
#include "tasks/flow/KPTask_CallWorkflow.h"
#include "tasks/flow/KPTask_ControlFlow.h"
#include "ui/AlertController.h"
#include "ui/Presenter.h"
#include "ui/ViewAnimation.h"
#include "ui/ViewController.h"
#include "utilities/UIAlertControllerExtended.h"
#include <algorithm>
#include <chrono>
#include <memory>
#include <unistd.h>

using namespace Orvex;

// What the loop tells the performer: task callbacks go to the run's own delegate, then to the list.
class KPActionPerformer::RunClient final : public KPWorkflowRunnerClient {
public:
    RunClient(KPActionPerformer& performer, KPActionPerformerDelegate* delegate, String logKey,
        KPRuntimeActionContext& context)
        : m_performer(performer)
        , m_delegate(delegate)
        , m_logKey(std::move(logKey))
        , m_loggingAction(loggingAction(context))
    {
    }

    // The run's action and its log switch are fixed for the run: looked up once, not twice a step.
    // "$errors" is cleared after each task, so the next task's start reads it again only when that task's
    // predecessor did not come back (an exception) or nothing has cleared it yet. Without a log and
    // with no errors to take, a step goes by without a call.
    void willPerformTask(KPRuntimeActionContext& context, KPTask& task) override
    {
        if (m_loggingAction || (!m_errorsCleared && context.errorsMayBeSet()))
            logTask(task, context, m_logKey, true, m_loggingAction.get(), !m_errorsCleared);
        m_errorsCleared = false;
        m_performer.setPerformingTask(&task);
    }
    void didPerformTask(KPRuntimeActionContext& context, KPTask& task) override
    {
        m_performer.setPerformingTask(nullptr);
        if (m_loggingAction || context.errorsMayBeSet())
            logTask(task, context, m_logKey, false, m_loggingAction.get(), true);
        m_errorsCleared = true;
    }
    void taskFailed(KPRuntimeActionContext& context, KPTask& task, const String& message) override
    {
        logTaskFailed(task, context, m_logKey, message);
    }

    // Twice a step: an empty delegate list costs no call.
    void performStartedForTask(KPRuntimeActionContext& context, KPTask& task) override
    {
        if (m_delegate)
            m_delegate->performStartedForTask(&context, &task);
        if (m_performer.hasDelegates())
            m_performer.performStartedForTask(&context, &task);
    }
    void performEndedForTask(KPRuntimeActionContext& context, KPTask& task, KPTaskResult result) override
    {
        if (m_delegate)
            m_delegate->performEndedForTask(&context, &task, resultCode(result));
        if (m_performer.hasDelegates())
            m_performer.performEndedForTask(&context, &task, resultCode(result));
    }
    void saveSuspendedAction(KPRuntimeActionContext& context, size_t index) override
    {
        m_performer.saveSuspendedAction(context, index);
    }
    void runContinuesAfterTask(KPRuntimeActionContext& context, KPTask& task) override
    {
        m_performer.maybeEndLinkedWorkflowForTask(task, context);
    }
    // Asked after every task: the run's thread and its flag are fixed for the run.
    bool isCancelled() override { return m_cancellation.isCancelled(); }
    bool showsAccessMessages() override
    {
        auto support = KPOrvexSupport::orvexSupport();
        int64_t type = support ? support->projectType() : 0;
        return type != 1 && type != 4;
    }

private:
    KPActionPerformer& m_performer;
    KPActionPerformerDelegate* m_delegate;
    String m_logKey;
    Orvex::RefPtr<KPAction> m_loggingAction;
    bool m_errorsCleared { false };
    Thread::Cancellation m_cancellation { Thread::currentCancellation() };
};

KPAction* KPActionPerformer::runActionOf(const KPRuntimeActionContext& context)
{
    return dynamic_cast<KPAction*>(context.action().get());
}

namespace {

// A stored task whose class this build cannot make is kept as a record and would be skipped silently:
// the run refuses to start instead, naming it. The workflow that runs is checked with every workflow of
// the action that it calls, and theirs in turn.
String unavailableTask(const KPTasks& workflow, const KPAction& action, std::vector<const KPTasks*>& checked)
{
    checked.push_back(&workflow);
    for (const auto& element : *workflow.tasks()) {
        if (auto* record = element.as<KPOpaqueRecord>()) {
            String name = record->recordClassName();
            return name.startsWith("KPTask_") ? name.substring(7) : name;
        }
        auto* task = element.as<KPTask>();
        if (!task)
            continue;
        if (auto* call = dynamic_cast<KPTask_CallWorkflow*>(task)) {
            RefPtr<KPTasks> called = action.workflowByUID(call->performWorkflowUID());
            if (called && std::find(checked.begin(), checked.end(), called.get()) == checked.end()) {
                String missing = unavailableTask(*called, action, checked);
                if (!missing.isNull())
                    return missing;
            }
        }
        auto* owner = dynamic_cast<KPTask_ControlFlow*>(task);
        if (!owner || !owner->blocks())
            continue;
        for (const auto& block : *owner->blocks()) {
            auto* tasks = block.as<KPTasks>();
            String missing = tasks ? unavailableTask(*tasks, action, checked) : String();
            if (!missing.isNull())
                return missing;
        }
    }
    return {};
}

String unavailableTask(const KPTasks& workflow, const KPAction& action)
{
    std::vector<const KPTasks*> checked;
    return unavailableTask(workflow, action, checked);
}

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

String KPActionPerformer::nextContextUID()
{
    return String::number(int64_t(++m_contextUID));
}

String KPActionPerformer::performingActionUID() const
{
    std::lock_guard lock(m_runLock);
    return m_performingActionUID;
}

bool KPActionPerformer::isRunThreadBusy() const
{
    std::lock_guard lock(m_runLock);
    return m_runThread && m_runThread->isBusy();
}

void KPActionPerformer::cancelPerformingAction()
{
    std::lock_guard lock(m_runLock);
    if (m_runThread)
        m_runThread->cancelLastRun();
}

void KPActionPerformer::performAction(
    const RefPtr<Object>& action, const RefPtr<Object>& delegate, const RefPtr<Object>& parent, const RefPtr<Dictionary>& arguments)
{
    auto* given = dynamic_cast<KPAction*>(action.get());
    if (!given) {
        m_queue->setPerformInProgress(false);
        return;
    }
    // A stored action runs as a clone: nothing the run changes reaches the store but through its end.
    bool temporary = given->isKindOf(KPInitializationAction::staticClass()) || given->isKindOf(KPRuntimeAction::staticClass());
    RefPtr<KPAction> runAction = temporary ? RefPtr<KPAction>(given) : RefPtr<KPAction>(static_cast<KPAction*>(given->clone().get()));

    const auto& names = KPVariableNames::shared();
    Value workflowUID = arguments ? arguments->get("orvex-workflow") : Value();
    if (workflowUID.isString() && !workflowUID.string().isEmpty()) {
        // The run's own copy of the workflow; records of tasks this build cannot make stay in it, so
        // that the run refuses to start as it does for the main workflow.
        auto workflow = runAction->workflowByUID(workflowUID.string());
        auto runtime = runAction->runtimeTasks();
        if (workflow && runtime && workflow != runtime) {
            std::vector<Value> elements(workflow->tasks()->items().begin(), workflow->tasks()->items().end());
            runtime->replaceTasks({});
            for (const Value& element : elements) {
                if (auto* task = element.as<KPTask>())
                    runtime->addTask(RefPtr<KPTask>(task));
                else if (element.as<KPOpaqueRecord>())
                    runtime->tasks()->append(element);
            }
        }
    }

    auto context = KPRuntimeActionContext::initWithAction(runAction);
    if (arguments) {
        // The run's identity and position belong to the engine, whoever queued the run.
        auto variables = Dictionary::create();
        for (const auto& [key, value] : *arguments) {
            if (!key.isString() || !isEngineOwnedRunVariable(key.string()))
                variables->set(key, value);
        }
        context->addVariables(*variables);
    }
    // The run builds on a glance of its own, stored into the action at its end: the stored one is
    // drawn meanwhile. A stored action's copy already has its own; a temporary one shares the action's.
    if (RefPtr<KPGlance> shared = runAction->glance(); shared && temporary) {
        RefPtr<Object> tree = shared->clone();
        runAction->setGlance(RefPtr<KPGlance>(static_cast<KPGlance*>(tree.get())));
    }
    context->setValueForVariable(names.glance, Value(runAction->glance()));
    if (!UUID::isUUIDShaped(context->valueForVariable(names.uid).string()))
        context->setValueForVariable(names.uid, UUID::createString());
    performActionInContext(context, delegate, parent);
}

void KPActionPerformer::performActionInContext(
    const RefPtr<KPRuntimeActionContext>& context, const RefPtr<Object>& delegate, const RefPtr<Object>& parent)
{
    auto* action = context ? runActionOf(*context) : nullptr;
    if (!action) {
        m_queue->setPerformInProgress(false);
        return;
    }
    RefPtr<KPActionPerformer> protector(this);
    auto start = [protector, context, delegate](RefPtr<Object> runParent) {
        std::lock_guard lock(protector->m_runLock);
        if (!protector->m_runThread)
            protector->m_runThread = std::make_unique<KPActionPerformerRunThread>();
        // The run before may still take its last end steps: this one starts once they are done.
        protector->m_runThread->run(
            [protector, context, delegate, runParent] { protector->performActionInContextImpl(context, delegate, runParent); });
    };
    auto presenter = Presenter::current();
    if (action->skipActionPerformerPlaceHolder() || !presenter || !presenter->canPresent()) {
        start(nullptr);
        return;
    }
    RunLoop::main().post([context, parent, start] {
        auto controller = RefPtr<ViewController>(dynamic_cast<ViewController*>(parent.get()));
        KPActionPerformerPlaceholder::presentForRun(controller, context, [context, start] {
            start(RefPtr<Object>(context->placeholder().get()));
        });
    });
}

void KPActionPerformer::performActionInContextImpl(
    const RefPtr<KPRuntimeActionContext>& context, const RefPtr<Object>& delegateObject, const RefPtr<Object>& parent)
{
    auto started = std::chrono::steady_clock::now();
    auto* delegate = dynamic_cast<KPActionPerformerDelegate*>(delegateObject.get());
    context->adoptByCurrentThread();
    // The store's clean-up keeps what the run holds (its folder, its variables' values) while it runs.
    auto inUse = KPInUseRegistry::shared().registerRun(context);
    RefPtr<KPAction> action = runActionOf(*context);
    KPTaskResult result = KPTaskResult::Success;
    RefPtr<KPTask> suspendedTask;
    bool parked = false;
    String key = action ? logKey(*context, *action) : String();
    String displayName = action ? action->displayName() : String();
    try {
        {
            std::lock_guard lock(m_runLock);
            m_performingActionUID = action->uid();
            m_performingActionDisplayName = action->displayName();
        }
        if (RefPtr<KPTasks> runtime = action->runtimeTasks())
            m_performingActionWorkflowType = runtime->tasksType();
        KPWorkflowRunner::prepareRunContext(*context, *action);
        m_actionPerformType = context->actionPerformType();
        setPerformInProgress(true);
        if (delegate)
            delegate->performStarted(context.get());
        performStarted(context.get());
        logActionLaunch(*context, key);
        if (promptToLaunch(*context)) {
            checkActionAccessGranted(*context, delegate);
            RefPtr<KPTasks> workflow = action->isKindOf(KPInitializationAction::staticClass()) ? action->initializationTasks() : action->runtimeTasks();
            String missing;
            if (!includeActions(*context))
                result = KPTaskResult::Failed;
            else if (workflow)
                missing = unavailableTask(*workflow, *action);
            if (!missing.isNull()) {
                String message = format("The task \"%@\" is not available in this version of Orvex.", { missing });
                context->setFailMessage(message);
                Log::write(message);
                result = KPTaskResult::Failed;
            } else if (result != KPTaskResult::Failed) {
                linkWorkflows(*context);
                KPFlatWorkflow flat(KPWorkflowRunner::tasksForRun(*action));
                RunClient client(*this, delegate, key, *context);
                auto outcome = KPWorkflowRunner(*context, flat, client).run(Value(parent));
                result = outcome.result;
                parked = outcome.hibernated;
                if (result == KPTaskResult::Suspended && outcome.index < flat.size())
                    suspendedTask = &flat.at(outcome.index);
            }
            Log::write("Perform time for '%@' action: %@", { action->displayName(), Value(secondsSince(started)) });
        }
    } catch (const Exception& exception) {
        Log::exception(exception);
        result = KPTaskResult::Failed;
    } catch (const std::exception& exception) {
        Log::exception(exception);
        result = KPTaskResult::Failed;
    }
    runEnded(*context, delegate, result, suspendedTask.get(), parked, key, displayName);
}

void KPActionPerformer::runEnded(KPRuntimeActionContext& context, KPActionPerformerDelegate* delegate, KPTaskResult result,
    KPTask* suspendedTask, bool parked, const String& key, const String& displayName)
{
    // Whatever fails here, the queue's flag is released, or no later run would start.
    RefPtr<KPAction> action = runActionOf(context);
    try {
        dismissPlaceholder(context);
        performEnded(context, delegate, result);
        handleXCallbackURL(context, result);
        logActionPerformEnded(context, result, parked, key, displayName);
        registerActionUsage(context);
        Value noFeedback = context.valueForVariable(VAR_TIP_NO_PERFORM_ENDED_FEEDBACK);
        bool feedback = result != KPTaskResult::Suspended && !(noFeedback.isString() && noFeedback.string().equalsIgnoringCase("YES"));
        if (feedback && action && !KPActionDataSource::dataSource()->isSystemAction(action.get()))
            showProgress(result, context);
    } catch (const Exception& exception) {
        Log::exception(exception);
    } catch (const std::exception& exception) {
        Log::exception(exception);
    }
    KPContactsSupport::releaseAddressBook(gettid());
    // The run's own end first: once the queue is free the next run may start and set its perform type.
    setPerformInProgress(false);
    m_queue->setPerformInProgress(false);
    if (action)
        popupLog(*action, key);
    if (suspendedTask) {
        // The suspending task finishes its work (a link to open) once the run has ended.
        auto completion = suspendedTask->completion();
        suspendedTask->setCompletion(nullptr);
        suspendedTask->cleanupAfterPerform();
        if (completion)
            completion();
        if (delegate)
            delegate->performEndedCompletion(&context, resultCode(result));
    }
    context.setAction(nullptr);
}

void KPActionPerformer::dismissPlaceholder(KPRuntimeActionContext& context)
{
    RefPtr<KPActionPerformerPlaceholder> placeholder = context.placeholder();
    if (!placeholder)
        return;
    RefPtr<KPRuntimeActionContext> run(&context);
    RunLoop::main().post([placeholder, run] {
        auto resume = [run] { run->resume(); };
        ViewAnimation::animate(KPActionPerformerPlaceholder::presentationDuration, [&] {
            // A screen a task left open goes first, then the placeholder.
            if (auto presented = placeholder->presentedViewController()) {
                presented->dismissViewController(true, [placeholder, resume] { placeholder->dismissViewController(true, resume); });
                return;
            }
            placeholder->dismissViewController(true, resume);
        });
    });
    // Bounded: a main loop that nobody serves any more must not hold the run's end for ever. A run
    // whose waits were cancelled (the process is ending) does not wait.
    if (context.condition().wait(std::chrono::seconds(10)) == ConditionWait::Result::TimedOut)
        Log::write("The run's placeholder was not dismissed in time");
    context.setPlaceholder(nullptr);
}

void KPActionPerformer::performEnded(KPRuntimeActionContext& context, KPActionPerformerDelegate* delegate, KPTaskResult result)
{
    auto* action = runActionOf(context);
    const auto& names = KPVariableNames::shared();
    RefPtr<KPActionBase> found = action ? KPActionDataSource::dataSource()->actionByUID(action->uid()) : nullptr;
    auto* stored = dynamic_cast<KPAction*>(found.get());
    if (action) {
        auto store = KPActionDataSource::dataSource();
        if (stored && !store->isSystemAction(stored)) {
            // The run's "a:" variables are in the context it ran with; the store may have read the action
            // again since (another process changed it). Written, that context takes the record's
            // variables with the names the run assigned set over them.
            if (auto local = action->actionContext(); local && local != stored->actionContext())
                stored->setActionContext(local);
            if (action->isKindOf(KPInitializationAction::staticClass()))
                stored->setInitialized(true);
            else
                store->setNewAction(stored->uid(), false);
            if ((result == KPTaskResult::Success || result == KPTaskResult::Suspended) && context.valueForVariable("orvex-scheduledDate"))
                stored->incScheduledTimesCount();
            stored->calculateDecorationAppUIDs();
            // Whatever the run left, none included: a cleared glance must leave the action.
            RefPtr<KPGlance> glance(context.valueForVariable(names.glance).as<KPGlance>());
            if (glance)
                glance->setAction(stored);
            stored->setGlance(glance);
            // Runs of the action in other processes may hold the store past its busy timeout; the run's
            // variables stay marked after a failed edit and go with the next try. A run whose changes
            // could not be kept fails rather than report success with them lost.
            // A run that changed nothing the record holds (most runs) leaves the store as it is.
            bool saved = store->isStoredAsIs(*stored);
            for (int attempt = 0; attempt < KPActionContext::storeAttempts && !saved; ++attempt)
                saved = store->updateAction(found, store->actionFolderForAction(stored).get());
            if (!saved) {
                String message = format("The changes of the run to \"%@\" could not be saved: the store stayed busy", { stored->name() });
                Log::write("%@", { message });
                if (result == KPTaskResult::Success || result == KPTaskResult::StoppedAsSuccess) {
                    result = KPTaskResult::Failed;
                    context.setFailMessage(message);
                }
            }
        }
    }
    context.performEnded();
    // The delegates may take the run's value, and a value may be a file of the run's own folder: the
    // folder goes once every delegate was told.
    if (delegate)
        delegate->performEnded(&context, resultCode(result));
    performEnded(&context, resultCode(result));
    if (result != KPTaskResult::Suspended)
        removeTemporaryFiles(context);
    if (hasScheduler()) {
        if (auto changed = context.changedVariables())
            scheduler().maybeResumeBackgroundActions(*changed, stored ? stored->family() : String());
    }
}

void KPActionPerformer::removeTemporaryFiles(KPRuntimeActionContext& context)
{
    // Only a UUID names a folder: "$uid" of ".." must remove nothing.
    String uid = context.valueForVariable(KPVariableNames::shared().uid).string();
    if (!UUID::isUUIDShaped(uid))
        return;
    // The path only: making the folder to remove it again would cost every run two file-system calls.
    String path = KPActionDataSource::temporaryFolder(false, uid);
    if (!path.isEmpty() && FileSystem::fileExists(path))
        FileSystem::removeItem(path);
}

void KPActionPerformer::saveSuspendedAction(KPRuntimeActionContext& context, size_t index)
{
    const auto& names = KPVariableNames::shared();
    context.setCurrentTaskIndex(int64_t(index) + 1);
    context.setValueForVariable(names.actionEditor, Value());
    context.storeToFile();
    KPSettings::getInstance().setLastActionUUID(context.valueForVariable(names.uid).string());
}

bool KPActionPerformer::promptToLaunch(KPRuntimeActionContext& context)
{
    auto* action = runActionOf(context);
    if (!action || !action->promptToLaunch())
        return true;
    bool background = false;
    if (auto workflows = action->allWorkflows()) {
        for (const auto& element : *workflows) {
            if (auto* workflow = element.as<KPTasks>(); workflow && workflow->tasksType() == 8)
                background = true;
        }
    }
    String message = format("The action was either imported from another app or downloaded from the Internet.\n\n%@ Would you like to launch it?",
        { String(background ? "This action also may run in background.\n\n" : "") });
    String title = action->displayName();
    // Copies and a shared answer: a cancelled run stops waiting while the main loop may be showing the
    // question, and a person may still answer it afterwards.
    auto answer = std::make_shared<std::atomic<int32_t>>(0);
    auto outcome = Presenter::presentAndWait(context.condition(), [title, message, answer](Presenter::Done done) -> RefPtr<ViewController> {
        return UIAlertControllerExtended::showQuestionWithTitle(title, message,
            [answer, done](AlertController&, int32_t option) {
                *answer = option;
                done();
            },
            UIAlertControllerExtended::OptionYes | UIAlertControllerExtended::OptionNo);
    });
    if (outcome == Presenter::Outcome::CannotPresent) {
        // Nobody can answer: the run does not start, and says why.
        context.setFailMessage(format("The action \"%@\" asks before it is launched and nobody can answer here.", { title }));
        Log::write(context.failMessage());
        return false;
    }
    if (outcome != Presenter::Outcome::Done || answer->load() != UIAlertControllerExtended::OptionYes)
        return false;
    KPActionDataSource::dataSource()->updateActionWithUID(action->uid(), [](KPAction& stored) { stored.setPromptToLaunch(false); });
    // The run's own copy too: whoever keeps an action outside the store (a reminder's) takes the answer
    // from it when the run ends.
    action->setPromptToLaunch(false);
    return true;
}
