#pragma once

#include "model/KPActionIconHolder.h"
#include "ui/View.h"

// Dims everything outside a rounded square in the middle of the view: the part of a picture that
// becomes an icon. It takes no touches, so the picture under it can be moved.
class KPViewFinder final : public Orvex::View {
    ORVEX_OBJECT(KPViewFinder, Orvex::View)
public:
    KPViewFinder();

    // The corner radius of the square: an icon's corners at 300 points.
    static constexpr double cornerRadius = 300 / ACTION_ICON_DEFAULT_SIZE * ACTION_ICON_RADIUS;

    // The largest centred square of the frame.
    Orvex::Rect viewFinderFrame() const;

protected:
    void drawRect(Orvex::GraphicsContext&, Orvex::Rect) override;
};
