#pragma once

#include "engine/KPTask.h"

// Fetch Burst Photos: every photo of the burst of each input library photo, in capture order.
class KPTask_FetchBurstImages final : public KPTask {
    ORVEX_OBJECT(KPTask_FetchBurstImages, KPTask)
public:
    KPTask_FetchBurstImages() = default;

    KPTaskResult perform(const Orvex::RefPtr<KPActionContext>&, const Orvex::Value& parent) override;
    Orvex::String descriptionMarkup() const override;
    std::vector<Orvex::String> utis() const override { return imageUTIs(); }
    Orvex::RefPtr<KPVariableClass> primaryVariableType() const override;
};
