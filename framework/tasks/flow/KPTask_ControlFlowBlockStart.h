#pragma once

#include "engine/KPTask.h"

// The marker ("{") that opens a secondary block, such as ELSE, so that a jump can enter it.
class KPTask_ControlFlowBlockStart : public KPTask {
    ORVEX_OBJECT(KPTask_ControlFlowBlockStart, KPTask)
public:

    // Does nothing: the run goes on with the next task.
    KPTaskResult perform(const Orvex::RefPtr<KPActionContext>&, const Orvex::Value&) override { return KPTaskResult::Success; }
};
