#pragma once

#include "ui/View.h"

// The circle over the map's centre that shows a place's radius: the visible extent.
class KPLocationRadiusView final : public Orvex::View {
    ORVEX_OBJECT(KPLocationRadiusView, Orvex::View)
public:
    KPLocationRadiusView();

    Orvex::RefPtr<Orvex::Color> foregroundColor() const { return m_foregroundColor; }
    void setForegroundColor(Orvex::RefPtr<Orvex::Color>);

protected:
    void drawRect(Orvex::GraphicsContext&, Orvex::Rect) override;

private:
    Orvex::RefPtr<Orvex::Color> m_foregroundColor;
};
