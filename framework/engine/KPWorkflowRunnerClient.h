#pragma once

#include "engine/KPTaskResult.h"
#include "runtime/String.h"
#include <cstddef>
#include <cstdint>

class KPRuntimeActionContext;
class KPTask;

// What the one who starts a run (the performer, a test) adds to the run loop: the performer delegates,
// the run log, workflows called from the run, parking and cancellation. Every hook has a neutral default.
class KPWorkflowRunnerClient {
public:
    virtual ~KPWorkflowRunnerClient() = default;

    // The delegates' performStartedForTask and performEndedForTask: the run's own, then the list.
    virtual void performStartedForTask(KPRuntimeActionContext&, KPTask&) { }
    virtual void performEndedForTask(KPRuntimeActionContext&, KPTask&, KPTaskResult) { }
    // Around the task's own perform: the task log before and after it, the performer's performing task.
    virtual void willPerformTask(KPRuntimeActionContext&, KPTask&) { }
    virtual void didPerformTask(KPRuntimeActionContext&, KPTask&) { }
    // A task ended with 1. The message is the loop's own (missing accesses, an exception that escaped the
    // task), else null: a task's own message is the context's fail message.
    virtual void taskFailed(KPRuntimeActionContext&, KPTask&, const Orvex::String& /* message */) { }
    // A task failed or was cancelled and the run goes on: a workflow called from the run returns to its
    // caller here, by setting the run's next task.
    virtual void runContinuesAfterTask(KPRuntimeActionContext&, KPTask&) { }
    // A suspended run that is parked at the position of the suspending task.
    virtual void saveSuspendedAction(KPRuntimeActionContext&, size_t /* index */) { }
    // Whether the run was stopped from outside; asked after every task. The default is the cancel flag
    // of the thread that runs the loop.
    virtual bool isCancelled();
    // Whether missing accesses are shown to the user (not in the widget nor in the intents extension).
    virtual bool showsAccessMessages() { return true; }
};
