#pragma once

#include "engine/KPTask.h"
#include "tasks/KPOptionTable.h"

namespace Orvex {
class Image;
}

class KPGlance;

// Render Glance as Image: draws the action's tile with the run's glance, at a chosen tile size on a
// chosen background, into an image that becomes the output. The glance is drawn as a picture: without
// the tile's own icon and caption beside it, and without the pale backgrounds of tap buttons.
class KPTask_RenderGlanceAsImage final : public KPTask {
    ORVEX_OBJECT(KPTask_RenderGlanceAsImage, KPTask)
public:
    // The side of one grid cell of the picture, in points.
    static constexpr double cellDimension = 100;
    // How long the run waits for the main loop to draw before it gives up.
    static constexpr double renderTimeoutSeconds = 30;

    KPTask_RenderGlanceAsImage();
    ~KPTask_RenderGlanceAsImage() override;

    KP_OPTION_TABLE(actionIconSizeTable, actionIconSizeValues, actionIconSizeNames, actionIconSizeNamesMap, actionIconSizeName)
    KP_OPTION_TABLE(backgroundColorTable, backgroundColorValues, backgroundColorNames, backgroundColorNamesMap, backgroundColorName)

    int32_t actionIconSize() const { return m_actionIconSize; }
    void setActionIconSize(int32_t size) { setField<&KPTask_RenderGlanceAsImage::m_actionIconSize>(size); }
    const Orvex::RefPtr<Orvex::Color>& backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(Orvex::RefPtr<Orvex::Color> color) { setField<&KPTask_RenderGlanceAsImage::m_backgroundColor>(std::move(color)); }
    // The colour in its stored text form ("UIColor(r, g, b, a)").
    Orvex::Value storedBackgroundColor() const;

    // The text colour on a background: black or white for the five offered colours, else the inverse.
    static Orvex::RefPtr<Orvex::Color> textColor(const Orvex::Color&);
    // The picture of the glance on the action's tile, drawn on the calling thread.
    Orvex::RefPtr<Orvex::Image> renderGlance(const KPGlance&) const;

    void initializeNewTask(int64_t tasksType) override;
    KPTaskResult perform(const Orvex::RefPtr<KPActionContext>&, const Orvex::Value& parent) override;
    Orvex::String descriptionMarkup() const override;
    Orvex::RefPtr<KPVariableClass> primaryVariableType() const override;

private:
    int32_t m_actionIconSize { 0 };
    Orvex::RefPtr<Orvex::Color> m_backgroundColor;
};
