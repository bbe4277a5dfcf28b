#pragma once

#include "ui/View.h"

namespace Orvex {

// A view that shows what lies behind it blurred and tinted, with its own content on top
// ("UIVisualEffectView" with a blur effect). The backdrop is read from what the view's context holds
// when the view draws, blurred by our photo effects' blur (PhotoEffects::boxBlur) and tinted by the
// style; it draws nothing behind it under a transform that turns the view. Subviews go into
// `contentView`. Main thread only, like every view.
class BlurView final : public View {
    ORVEX_OBJECT(BlurView, View)
public:
    // The platform's values ("UIBlurEffectStyle").
    enum class Style : int64_t { ExtraLight = 0, Light = 1, Dark = 2, Regular = 4, Prominent = 5 };

    explicit BlurView(Style = Style::Regular);
    ~BlurView() override;

    Style style() const { return m_style; }
    void setStyle(Style style) { m_style = style; }
    // The blur's radius in points.
    double blurRadius() const { return m_radius; }
    void setBlurRadius(double radius) { m_radius = radius; }
    View& contentView() { return *m_contentView; }
    // The colour laid over the blurred backdrop for the style in the appearance now.
    RefPtr<Color> overlayColor() const;

protected:
    void layoutSubviews() override;
    void drawRect(GraphicsContext&, Rect) override;

private:
    Style m_style;
    double m_radius { 10 };
    RefPtr<View> m_contentView;
};

} // namespace Orvex
