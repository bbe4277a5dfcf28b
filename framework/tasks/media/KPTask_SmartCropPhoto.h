#pragma once

#include "engine/KPTask.h"
#include "runtime/Color.h"
#include "tasks/KPOptionTable.h"
#include <optional>

namespace Orvex {
class Image;
} // namespace Orvex

inline constexpr const char* TASK_PROP_SMART_CROP_PHOTO_SALIENCY = "saliency";

// Smart Crop: each input image cut down to the union of the regions the saliency detector marks: where
// objects are (0) or where the eye goes first (any other value). An image without salient regions is
// passed on whole; without the imaging module the task fails with the reason. Image holders come out as holders of their store type with their metadata, less the
// geometry.
class KPTask_SmartCropPhoto final : public KPTask {
    ORVEX_OBJECT(KPTask_SmartCropPhoto, KPTask)
public:
    KP_OPTION_TABLE(saliencyTable, saliencyValues, saliencyNames, saliencyNamesMap, saliencyName)

    KPTask_SmartCropPhoto() = default;

    int64_t saliency() const { return m_saliency; }
    void setSaliency(int64_t value) { setField<&KPTask_SmartCropPhoto::m_saliency>(value); }

    // The crop rectangle from top left, in points, of normalized regions with their origin at the lower left.
    static Orvex::Rect cropRectForRegions(const std::vector<Orvex::Rect>&, Orvex::Size imageSize);
    // The cropped image; null, with the reason, when the detector cannot run or finds nothing.
    Orvex::RefPtr<Orvex::Image> cropImage(const Orvex::Image&, Orvex::String* reason) const;

    KPTaskResult perform(const Orvex::RefPtr<KPActionContext>&, const Orvex::Value& parent) override;
    Orvex::String descriptionMarkup() const override;
    Orvex::RefPtr<KPVariableClass> primaryVariableType() const override;

private:
    int64_t m_saliency { 0 };
};
