#pragma once

#include "tasks/interaction/KPTask_ChoiceV2.h"

// Choice - Action Sheet: the Choice task shown as a sheet of buttons, always asking.
class KPTask_ChoiceActionSheet final : public KPTask_ChoiceV2 {
    ORVEX_OBJECT(KPTask_ChoiceActionSheet, KPTask_ChoiceV2)
public:
    KPTask_ChoiceActionSheet() = default;

    void initializeNewTask(int64_t tasksType) override;
    bool alwaysPrompt() const override { return true; }
    Orvex::String descriptionMarkup() const override;
};
