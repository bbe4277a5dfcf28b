#pragma once

#include "engine/KPFlatWorkflow.h"
#include "engine/KPLocalActionContext.h"
#include "engine/KPRuntimeActionContext.h"
#include "engine/KPTask.h"
#include "engine/KPTasks.h"
#include "engine/KPWorkflowRunner.h"
#include "engine/KPWorkflowRunnerClient.h"
#include "model/KPAction.h"
#include "model/KPActionIcon.h"
#include "runtime/Array.h"
#include <memory>

namespace OrvexBench {

// One task in an action of its own and a run context, reused by every iteration: what a person's
// workflow run does, without the performer's screens. The task's output goes to the variable "answer".
struct OneTaskRun {
    class QuietClient final : public KPWorkflowRunnerClient {
    public:
        bool isCancelled() override { return false; }
    };

    Orvex::RefPtr<KPAction> action;
    std::unique_ptr<KPFlatWorkflow> workflow;
    Orvex::RefPtr<KPRuntimeActionContext> context;
    QuietClient client;

    explicit OneTaskRun(Orvex::RefPtr<KPTask> task)
    {
        action = KPAction::actionWithUid("6F0C1D2E-3A4B-4C5D-8E9F-0A1B2C3D4E5F", "Bench", nullptr, 0, nullptr,
            KPTasks::tasksWithTaskArray({ task }), nullptr);
        action->setAccessGranted(Orvex::Array::create({ Orvex::Value(5) }));
        workflow = std::make_unique<KPFlatWorkflow>(KPWorkflowRunner::tasksForRun(*action));
        context = KPRuntimeActionContext::initWithAction(action);
        KPWorkflowRunner::prepareRunContext(*context, *action);
    }
    // The task reads its input from the variable `inputName`, which holds `input`, and writes "answer".
    OneTaskRun(Orvex::RefPtr<KPTask> task, const char* inputName, Orvex::Value input)
        : OneTaskRun(readingFrom(std::move(task), inputName))
    {
        context->setValueForVariable(Orvex::String(inputName), std::move(input));
    }
    Orvex::Value run()
    {
        context->setCurrentTaskIndex(0);
        KPWorkflowRunner(*context, *workflow, client).run();
        return context->valueForVariable(Orvex::String("answer"));
    }

private:
    static Orvex::RefPtr<KPTask> readingFrom(Orvex::RefPtr<KPTask> task, const char* inputName)
    {
        task->setLocalInVariable(inputName);
        task->setLocalOutVariable("answer");
        return task;
    }
};

} // namespace OrvexBench
