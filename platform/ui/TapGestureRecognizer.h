#pragma once

#include "loop/Timer.h"
#include "ui/GestureRecognizer.h"

namespace Orvex {

// Ends when a touch is lifted within 10 points of where it began, after the number of taps required.
class TapGestureRecognizer final : public GestureRecognizer {
    ORVEX_OBJECT(TapGestureRecognizer, GestureRecognizer)
public:
    explicit TapGestureRecognizer(Action action = {}, int tapsRequired = 1);
    int numberOfTapsRequired() const { return m_tapsRequired; }
    // How hard the last tap pressed as it was lifted (Touch::force).
    double force() const { return m_force; }
    void touchesMoved(const Touch&) override;
    void touchesEnded(const Touch&) override;

private:
    int m_tapsRequired;
    double m_force { Touch::defaultForce };
    Timer m_timer;
};

} // namespace Orvex
