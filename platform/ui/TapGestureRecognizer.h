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
    void touchesMoved(const Touch&) override;
    void touchesEnded(const Touch&) override;

private:
    int m_tapsRequired;
    Timer m_timer;
};

} // namespace Orvex
