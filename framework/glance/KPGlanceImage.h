#pragma once

#include "glance/KPGlanceObject.h"

namespace Orvex {
class Image;
}

// A photo in a glance. The image itself lives in the action's own variables ("a:$" and a UUID, named by
// `variable`), stored with the action; a copy of the leaf names the same variable. Its size is a square
// of `imageDimension` points (30, 60, 120), the image's own (0), a stripe across the group (-1) or
// `customWidth` × `customHeight` (-2).
class KPGlanceImage final : public KPGlanceObject {
    ORVEX_OBJECT(KPGlanceImage, KPGlanceObject)
public:
    enum Dimension : int32_t { Original = 0, SmallSquare = 30, MediumSquare = 60, LargeSquare = 120, Stripe = -1, CustomSize = -2 };

    KPGlanceImage();
    ~KPGlanceImage() override;

    const Orvex::String& variable() const { return m_variable; }
    void setVariable(Orvex::String value) { m_variable = std::move(value); }
    int32_t align() const { return m_align; }
    void setAlign(int32_t value) { m_align = value; }
    float inset() const { return m_inset; }
    void setInset(float value) { m_inset = value; }
    float imageDimension() const { return m_imageDimension; }
    void setImageDimension(float value) { m_imageDimension = value; }
    bool roundShape() const { return m_roundShape; }
    void setRoundShape(bool value) { m_roundShape = value; }
    int32_t customWidth() const { return m_customWidth; }
    void setCustomWidth(int32_t value) { m_customWidth = value; }
    int32_t customHeight() const { return m_customHeight; }
    void setCustomHeight(int32_t value) { m_customHeight = value; }

    // Drops the stored image of the variable (its holder's assets) and clears the variable.
    void releaseResources(KPActionContext&) override;
    // The image the variable holds in the action's own variables, or null.
    Orvex::RefPtr<Orvex::Image> imageInAction(const KPAction*) const;

    Orvex::RefPtr<Orvex::View> createRenderer() const override;
    void setupRenderer(Orvex::View&, const Orvex::Color* baseColor, KPAction*, bool showBorder) const override;

private:
    Orvex::String m_variable;
    int32_t m_align { 0 };
    float m_inset { 4 };
    float m_imageDimension { 60 };
    bool m_roundShape { false };
    int32_t m_customWidth { 0 };
    int32_t m_customHeight { 0 };
};
