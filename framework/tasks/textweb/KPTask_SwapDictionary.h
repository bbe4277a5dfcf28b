#pragma once

#include "engine/KPTask.h"

// Swap Map: a map's values become keys of their former keys.
class KPTask_SwapDictionary final : public KPTask {
    ORVEX_OBJECT(KPTask_SwapDictionary, KPTask)
public:
    KPTaskResult perform(const Orvex::RefPtr<KPActionContext>&, const Orvex::Value& parent) override;
    Orvex::String descriptionMarkup() const override;
};
