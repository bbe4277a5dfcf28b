#pragma once

#include "engine/KPTask.h"

// The task that clears the run's glance ("$glance"): its class and stored form, which workflows name.
class KPTask_ClearGlance final : public KPTask {
    ORVEX_OBJECT(KPTask_ClearGlance, KPTask)
public:
    KPTask_ClearGlance() = default;

};
