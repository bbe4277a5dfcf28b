#pragma once

#include "core/RefPtr.h"
#include "engine/KPTaskResult.h"
#include "runtime/Value.h"
#include <cstdint>
#include <vector>

class KPAction;
class KPFlatWorkflow;
class KPRuntimeActionContext;
class KPTask;
class KPWorkflowRunnerClient;

// The run loop: performs a run's flat task list against its run context, one task after the other on the
// calling thread, with every jump made through the run's next task ("$nextTask"). It owns no thread,
// queue or screen: the performer starts it on the run thread, and its run-end steps follow it.
//
// An exception that escapes a task (key-value access and typed setters raise) fails that task with the
// exception's message as a failure, so a run always reaches its end steps.
class KPWorkflowRunner final {
public:
    struct Outcome {
        // The last task's result; a task's StoppedAsSuccess ends the run as Success.
        KPTaskResult result { KPTaskResult::Success };
        // Where the loop stopped: the position of the task that ended it, or the list's length.
        size_t index { 0 };
        // A suspended run that was parked.
        bool hibernated { false };
    };

    KPWorkflowRunner(KPRuntimeActionContext&, const KPFlatWorkflow&, KPWorkflowRunnerClient&);

    // Runs from the context's "$currentTaskIndex" (0 when unset), so a resumed run goes on where it was
    // parked; a negative position runs nothing. The parent is the view controller the run's screens are presented over, or nothing.
    Outcome run(const Orvex::Value& parent = {});

    // The start of a run as far as the loop needs it: "$actionPerformType" becomes 1 when unset, and the
    // action's input arguments whose variables have no value yet get their expanded defaults.
    static void prepareRunContext(KPRuntimeActionContext&, const KPAction&);
    // The flat list a run of the action performs: its installation workflow for an installation action,
    // else its main workflow.
    static std::vector<Orvex::RefPtr<KPTask>> tasksForRun(const KPAction&);

private:
    struct Step;
    KPTaskResult performStep(Step&);
    KPTaskResult checkAndPerform(Step&);
    void finishStep(Step&);

    Orvex::RefPtr<KPRuntimeActionContext> m_context;
    const KPFlatWorkflow& m_workflow;
    KPWorkflowRunnerClient& m_client;
};
