#pragma once

#include "engine/KPTask.h"

// Update Action: saves the action value of its input back into the store; 1 for anything else.
class KPTask_UpdateAction final : public KPTask {
    ORVEX_OBJECT(KPTask_UpdateAction, KPTask)
public:
    KPTask_UpdateAction() = default;

    KPTaskResult perform(const Orvex::RefPtr<KPActionContext>&, const Orvex::Value& parent) override;
    Orvex::String descriptionMarkup() const override;
};
