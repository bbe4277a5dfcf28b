#pragma once

#include "engine/KPTask.h"

// Sleep: pauses the run for ten seconds.
class KPTask_Sleep final : public KPTask {
    ORVEX_OBJECT(KPTask_Sleep, KPTask)
public:
    KPTask_Sleep() = default;
    static constexpr double interval = 10;

    KPTaskResult perform(const Orvex::RefPtr<KPActionContext>&, const Orvex::Value& parent) override;
};
