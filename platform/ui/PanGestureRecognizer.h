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
    // Points per second over the last move (on the process clock); zero for moves at one instant.
    Point velocityInView(const View*) const;
    void touchesBegan(const Touch&) override;
    void touchesMoved(const Touch&) override;
    void touchesEnded(const Touch&) override;

private:
    Point m_previous;
    double m_previousTime { 0 };
    Point m_velocity;
};

} // namespace Orvex
