#pragma once

#include "ui/Control.h"

namespace Orvex {

// A value between a minimum and a maximum set by dragging a thumb along a track ("UISlider"). Every
// change made by a touch sends ValueChanged; `setValue` sends nothing.
class Slider final : public Control {
    ORVEX_OBJECT(Slider, Control)
public:
    Slider();

    double value() const { return m_value; }
    void setValue(double, bool animated = false);
    double minimumValue() const { return m_minimum; }
    void setMinimumValue(double);
    double maximumValue() const { return m_maximum; }
    void setMaximumValue(double);
    RefPtr<Color> minimumTrackTintColor() const;
    void setMinimumTrackTintColor(RefPtr<Color> color) { m_minimumTrackTintColor = std::move(color); }

    // The value a touch at the point of the bounds gives.
    double valueAtPoint(Point) const;

    Size sizeThatFits(Size) const override { return { 118, 31 }; }
    void touchesBegan(const Touch&) override;
    void touchesMoved(const Touch&) override;

protected:
    void drawRect(GraphicsContext&, Rect) override;

private:
    static constexpr double thumbSide = 28;
    void track(const Touch&);

    double m_value { 0 };
    double m_minimum { 0 };
    double m_maximum { 1 };
    RefPtr<Color> m_minimumTrackTintColor;
};

} // namespace Orvex
