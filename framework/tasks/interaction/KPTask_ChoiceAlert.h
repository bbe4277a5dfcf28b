#pragma once

#include "tasks/interaction/KPTask_ChoiceV2.h"

// Choice - Alert: the Choice task shown as an alert with a message and a button per item, always asking.
class KPTask_ChoiceAlert final : public KPTask_ChoiceV2 {
    ORVEX_OBJECT(KPTask_ChoiceAlert, KPTask_ChoiceV2)
public:
    KPTask_ChoiceAlert() = default;

    void initializeNewTask(int64_t tasksType) override;
    bool alwaysPrompt() const override { return true; }
    // The stored title as written, else "Choice - Alert".
    Orvex::String displayTitle() const override;
    Orvex::String descriptionMarkup() const override;
};
