#pragma once

#include "ui/View.h"

// The aiming corners of the bar-code scanner: four red brackets at the corners of the view.
class KPScannerGuidesView final : public Orvex::View {
    ORVEX_OBJECT(KPScannerGuidesView, Orvex::View)
public:
    KPScannerGuidesView();

    void drawRect(Orvex::GraphicsContext&, Orvex::Rect) override;
};
