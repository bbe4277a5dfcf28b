#pragma once

#include "engine/KPTask.h"

// Choose Action: the person picks one of their actions in the favorites chooser; the action goes to the
// output (Cancel gives 2, nothing to choose 1).
class KPTask_ChooseAction final : public KPTask {
    ORVEX_OBJECT(KPTask_ChooseAction, KPTask)
public:
    KPTask_ChooseAction() = default;

    int32_t perform(const Orvex::RefPtr<KPActionContext>&, const Orvex::Value& parent) override;
    Orvex::String defaultTitle() const override { return "Choose Action"; }
    Orvex::String taskFunctionName() const override { return "chooseAction"; }
    bool takesInput() const override { return false; }
    Orvex::RefPtr<Orvex::AttributedString> attributedDescription() override;
};
