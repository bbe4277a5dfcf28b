#pragma once

#include "engine/KPTask.h"

// Get Photos Metadata: the image properties of each input image, as copies the workflow may change.
class KPTask_GetImageMetadata final : public KPTask {
    ORVEX_OBJECT(KPTask_GetImageMetadata, KPTask)
public:
    KPTask_GetImageMetadata() = default;

    // Every list and map of the value, at any depth, copied as a new mutable one.
    static Orvex::Value deepMutableCopy(const Orvex::Value&);

    KPTaskResult perform(const Orvex::RefPtr<KPActionContext>&, const Orvex::Value& parent) override;
    Orvex::String descriptionMarkup() const override;
    Orvex::String mandatoryMessage() const override { return "No metadata"; }
    Orvex::RefPtr<KPVariableClass> primaryVariableType() const override;
};
