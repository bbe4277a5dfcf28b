#pragma once

#include "tasks/flow/KPTask_ControlFlowBlockEnd.h"

// The end of a glance group's block: the enclosing container (popped from "$parentGlanceGroup") becomes
// current again, then the run goes on after the group's structure.
class KPTask_SetupGlanceGroup_BlockEnd final : public KPTask_ControlFlowBlockEnd {
    ORVEX_OBJECT(KPTask_SetupGlanceGroup_BlockEnd, KPTask_ControlFlowBlockEnd)
public:
    KPTask_SetupGlanceGroup_BlockEnd() = default;

    void initializeNewTask(int64_t tasksType) override;
    KPTaskResult perform(const Orvex::RefPtr<KPActionContext>&, const Orvex::Value& parent) override;
};
