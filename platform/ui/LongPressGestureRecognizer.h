#pragma once

#include "loop/Timer.h"
#include "ui/GestureRecognizer.h"

namespace Orvex {

// Begins when a touch stays within 10 points for the minimum duration (0.5 s on the main loop's
// clock), changes as it moves and ends when lifted.
class LongPressGestureRecognizer final : public GestureRecognizer {
    ORVEX_OBJECT(LongPressGestureRecognizer, GestureRecognizer)
public:
    explicit LongPressGestureRecognizer(Action action = {});
    double minimumPressDuration() const { return m_duration; }
    void setMinimumPressDuration(double seconds) { m_duration = seconds; }
    void touchesBegan(const Touch&) override;
    void touchesMoved(const Touch&) override;
    void touchesEnded(const Touch&) override;
    void touchesCancelled(const Touch&) override;

private:
    double m_duration { 0.5 };
    Timer m_timer;
};

} // namespace Orvex
