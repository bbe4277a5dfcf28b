#pragma once

#include "engine/KPTask.h"

// System Information: a new KPSystemInformation, its battery read once as it is made.
class KPTask_SystemInformation final : public KPTask {
    ORVEX_OBJECT(KPTask_SystemInformation, KPTask)
public:
    KPTask_SystemInformation() = default;

    Orvex::String displayTitle() const override;
    Orvex::RefPtr<KPVariableClass> primaryVariableType() const override;
    KPTaskResult perform(const Orvex::RefPtr<KPActionContext>&, const Orvex::Value& parent) override;
    Orvex::String descriptionMarkup() const override;
};
