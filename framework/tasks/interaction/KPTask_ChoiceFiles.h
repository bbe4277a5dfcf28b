#pragma once

#include "tasks/interaction/KPTask_ChoiceV2.h"

// Choice - Files: the Choice task over files, with the items its folder condition holds for shown as folders.
class KPTask_ChoiceFiles final : public KPTask_ChoiceV2 {
    ORVEX_OBJECT(KPTask_ChoiceFiles, KPTask_ChoiceV2)
public:
    KPTask_ChoiceFiles() = default;

    void initializeNewTask(int64_t tasksType) override;
    Orvex::String descriptionMarkup() const override;
};
