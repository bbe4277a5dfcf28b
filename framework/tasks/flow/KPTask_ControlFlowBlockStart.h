#pragma once

#include "engine/KPTask.h"

// The marker ("{") that opens a secondary block, such as ELSE, so that a jump can enter it.
class KPTask_ControlFlowBlockStart : public KPTask {
    ORVEX_OBJECT(KPTask_ControlFlowBlockStart, KPTask)
public:
    Orvex::String defaultTitle() const override { return "{"; }
    Orvex::String taskFunctionName() const override { return "blockStart"; }
    bool takesInput() const override { return false; }
    bool isVoidTaskFunction() const override { return true; }
    bool supportsCondition() const override { return false; }
    bool shouldRenderInDetails() const override { return false; }
    bool canMoveTask() const override { return false; }
    using KPTask::canMoveTask;
    bool canInsertNewTaskBefore() const override { return false; }
    bool includeInFavorites() const override { return false; }

    // Does nothing: the run goes on with the next task.
    KPTaskResult perform(const Orvex::RefPtr<KPActionContext>&, const Orvex::Value&) override { return KPTaskResult::Success; }
};
