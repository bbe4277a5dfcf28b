#pragma once

#include "ui/Control.h"

namespace Orvex {

// An on/off switch ("UISwitch", 51 × 31 points); a tap flips it and reports ValueChanged.
class Switch final : public Control {
    ORVEX_OBJECT(Switch, Control)
public:
    Switch();

    bool isOn() const { return m_isOn; }
    void setOn(bool on, bool animated = false) { m_isOn = on; }
    // The track's colour when on; green unless set.
    RefPtr<Color> onTintColor() const;
    void setOnTintColor(RefPtr<Color> color) { m_onTintColor = std::move(color); }

    Size sizeThatFits(Size) const override { return { 51, 31 }; }
    String accessibilityLabel() const override;

protected:
    void tapped(Point) override;
    void drawRect(GraphicsContext&, Rect) override;

private:
    bool m_isOn { false };
    RefPtr<Color> m_onTintColor;
};

} // namespace Orvex
