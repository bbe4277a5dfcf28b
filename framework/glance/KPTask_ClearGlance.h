#pragma once

#include "engine/KPTask.h"

// The task that clears the run's glance ("$glance"). Only its identity is here so far; what it does
// comes with the glances issue.
class KPTask_ClearGlance final : public KPTask {
    ORVEX_OBJECT(KPTask_ClearGlance, KPTask)
public:
    KPTask_ClearGlance() = default;

};
