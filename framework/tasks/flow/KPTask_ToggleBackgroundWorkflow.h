#pragma once

#include "engine/KPTask.h"

// The task that enables, disables or forces the action's background workflow. Only its identity is
// here so far; its settings and what it does come with the action tasks.
class KPTask_ToggleBackgroundWorkflow final : public KPTask {
    ORVEX_OBJECT(KPTask_ToggleBackgroundWorkflow, KPTask)
public:
    KPTask_ToggleBackgroundWorkflow() = default;

};
