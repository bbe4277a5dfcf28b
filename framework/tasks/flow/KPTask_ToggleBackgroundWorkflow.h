#pragma once

#include "engine/KPTask.h"

// The task that enables, disables or forces the action's background workflow: its class and stored
// form, which workflows name.
class KPTask_ToggleBackgroundWorkflow final : public KPTask {
    ORVEX_OBJECT(KPTask_ToggleBackgroundWorkflow, KPTask)
public:
    KPTask_ToggleBackgroundWorkflow() = default;

};
