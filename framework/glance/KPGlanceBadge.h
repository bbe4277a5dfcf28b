#pragma once

#include "ui/Label.h"

// The badge a tile shows over an action: its text centred in the system font of 14 points on a rounded
// shape filled with `fillColor` and outlined in the text colour.
class KPGlanceBadge final : public Orvex::Label {
    ORVEX_OBJECT(KPGlanceBadge, Orvex::Label)
public:
    KPGlanceBadge();

    const Orvex::RefPtr<Orvex::Color>& fillColor() const { return m_fillColor; }
    void setFillColor(Orvex::RefPtr<Orvex::Color>);

protected:
    void drawRect(Orvex::GraphicsContext&, Orvex::Rect) override;

private:
    Orvex::RefPtr<Orvex::Color> m_fillColor;
};
