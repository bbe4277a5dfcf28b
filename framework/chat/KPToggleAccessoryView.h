#pragma once

#include "ui/Button.h"

// The check mark of a row in selection mode, 24 × 24 points: a circle stroked in the tint colour, filled
// and ticked in `foregroundColor` once checked.
class KPToggleAccessoryView final : public Orvex::Button {
    ORVEX_OBJECT(KPToggleAccessoryView, Orvex::Button)
public:
    KPToggleAccessoryView();

    bool checked() const { return m_checked; }
    void setChecked(bool);
    Orvex::RefPtr<Orvex::Color> foregroundColor() const { return m_foregroundColor; }
    void setForegroundColor(Orvex::RefPtr<Orvex::Color>);

    // The mark in a 24-point square, for every view that shows it.
    static void drawCheckCircle(Orvex::GraphicsContext&, bool checked, const Orvex::Color& tint, const Orvex::Color& foreground);

protected:
    void drawRect(Orvex::GraphicsContext&, Orvex::Rect) override;

private:
    bool m_checked { false };
    Orvex::RefPtr<Orvex::Color> m_foregroundColor;
};
