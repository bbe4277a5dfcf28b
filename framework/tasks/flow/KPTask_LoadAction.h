#pragma once

#include "engine/KPTask.h"

// Load Action: reads the stored action whose identifier is the task's input and writes a copy of it to
// the output; 1 when there is none.
class KPTask_LoadAction final : public KPTask {
    ORVEX_OBJECT(KPTask_LoadAction, KPTask)
public:
    KPTask_LoadAction() = default;

    KPTaskResult perform(const Orvex::RefPtr<KPActionContext>&, const Orvex::Value& parent) override;
    Orvex::String descriptionMarkup() const override;
};
