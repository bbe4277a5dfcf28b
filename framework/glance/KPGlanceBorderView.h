#pragma once

#include "ui/View.h"

// The dashed blue outline over a leaf's content when the glance preview shows the bounds.
class KPGlanceBorderView final : public Orvex::View {
    ORVEX_OBJECT(KPGlanceBorderView, Orvex::View)
public:
    KPGlanceBorderView();

protected:
    void drawRect(Orvex::GraphicsContext&, Orvex::Rect) override;
};
