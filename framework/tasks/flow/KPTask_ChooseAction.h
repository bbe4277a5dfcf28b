#pragma once

#include "engine/KPTask.h"

// Choose Action: the person picks one of their actions in the favorites chooser; the action goes to the
// output (Cancel gives 2, nothing to choose 1).
class KPTask_ChooseAction final : public KPTask {
    ORVEX_OBJECT(KPTask_ChooseAction, KPTask)
public:
    KPTask_ChooseAction() = default;

    KPTaskResult perform(const Orvex::RefPtr<KPActionContext>&, const Orvex::Value& parent) override;
    Orvex::String descriptionMarkup() const override;
};
