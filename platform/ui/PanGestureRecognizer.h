#pragma once

#include "ui/GestureRecognizer.h"

namespace Orvex {

// Begins once a touch moved 10 points, changes with each move and ends when lifted.
class PanGestureRecognizer final : public GestureRecognizer {
    ORVEX_OBJECT(PanGestureRecognizer, GestureRecognizer)
public:
    explicit PanGestureRecognizer(Action action = {});
    // How far the touch moved since the gesture's start, in the view's coordinates.
    Point translationInView(const View*) const;
    void touchesMoved(const Touch&) override;
    void touchesEnded(const Touch&) override;
};

} // namespace Orvex
