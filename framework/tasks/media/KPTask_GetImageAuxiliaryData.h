#pragma once

#include "engine/KPTask.h"

// Get Photos Auxiliary Data: the depth (disparity) and portrait-matte data of each input image, under
// "imageDisparityData" and "imageMatteEffectsData".
class KPTask_GetImageAuxiliaryData final : public KPTask {
    ORVEX_OBJECT(KPTask_GetImageAuxiliaryData, KPTask)
public:
    KPTask_GetImageAuxiliaryData() = default;

    KPTaskResult perform(const Orvex::RefPtr<KPActionContext>&, const Orvex::Value& parent) override;
    Orvex::String descriptionMarkup() const override;
    Orvex::String mandatoryMessage() const override { return "No auxiliary data"; }
    Orvex::RefPtr<KPVariableClass> primaryVariableType() const override;
};
