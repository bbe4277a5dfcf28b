#pragma once

#include "glance/KPTask_AddGlanceObject.h"

namespace Orvex {
class Image;
}

// Add Glance Photo: puts each image of its input into the current glance container. An image is kept
// in the action's own variables (a new "a:$" UUID variable, stored with the action as PNG) and the
// glance leaf names that variable.
class KPTask_AddGlanceImage : public KPTask_AddGlanceObject {
    ORVEX_OBJECT(KPTask_AddGlanceImage, KPTask_AddGlanceObject)
public:
    KPTask_AddGlanceImage();
    ~KPTask_AddGlanceImage() override;

    KP_OPTION_TABLE(dimensionTable, dimensionValues, dimensionNames, dimensionNamesMap, dimensionName)

    int32_t dimension() const { return m_dimension; }
    void setDimension(int32_t value) { setField<&KPTask_AddGlanceImage::m_dimension>(value); }
    bool roundShape() const { return m_roundShape; }
    void setRoundShape(bool value) { setField<&KPTask_AddGlanceImage::m_roundShape>(value); }
    int64_t align() const { return m_align; }
    void setAlign(int64_t value) { setField<&KPTask_AddGlanceImage::m_align>(value); }
    int32_t inset() const { return m_inset; }
    void setInset(int32_t value) { setField<&KPTask_AddGlanceImage::m_inset>(value); }
    int32_t customWidth() const { return m_customWidth; }
    void setCustomWidth(int32_t value) { setField<&KPTask_AddGlanceImage::m_customWidth>(value); }
    int32_t customHeight() const { return m_customHeight; }
    void setCustomHeight(int32_t value) { setField<&KPTask_AddGlanceImage::m_customHeight>(value); }

    KPTaskResult perform(const Orvex::RefPtr<KPActionContext>&, const Orvex::Value& parent) override;
    // Keeps the image in a new variable of the action and places a leaf naming it.
    void addGlanceImage(const Orvex::RefPtr<Orvex::Image>&, KPGlanceGroup& container);
    Orvex::String descriptionMarkup() const override;

private:
    int64_t m_align { 0 };
    int32_t m_inset { 0 };
    int32_t m_dimension { 0 };
    bool m_roundShape { false };
    int32_t m_customWidth { 0 };
    int32_t m_customHeight { 0 };
};
