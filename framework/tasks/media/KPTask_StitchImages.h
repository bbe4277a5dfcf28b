#pragma once

#include "engine/KPTask.h"

inline constexpr const char* TASK_PROP_STITCH_IMAGES_VERTICALLY = "stitchVertically";

// Stitch Photos: the input images scaled to one common width (in a column) or height (in a row) and
// joined into one image. The result carries the first holder's store type and metadata, less the geometry.
class KPTask_StitchImages final : public KPTask {
    ORVEX_OBJECT(KPTask_StitchImages, KPTask)
public:
    KPTask_StitchImages() = default;

    bool stitchVertically() const { return m_stitchVertically; }
    void setStitchVertically(bool value) { setField<&KPTask_StitchImages::m_stitchVertically>(value); }

    // NO, with the run's fail message, when the strip cannot be made.
    bool performStitch();
    KPTaskResult perform(const Orvex::RefPtr<KPActionContext>&, const Orvex::Value& parent) override;
    Orvex::String descriptionMarkup() const override;
    std::vector<Orvex::String> utis() const override { return imageUTIs(); }
    Orvex::RefPtr<KPVariableClass> primaryVariableType() const override;

private:
    int64_t m_stitchVertically { 0 };
};
