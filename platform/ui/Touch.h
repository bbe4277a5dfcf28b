#pragma once

#include "runtime/Color.h"
#include "runtime/WeakPtr.h"
#include <cstdint>

namespace Orvex {

class View;

enum class TouchPhase : uint8_t { Began, Moved, Stationary, Ended, Cancelled };

// One finger on the screen ("UITouch"): where it is in the window, the view it started on, how many
// quick taps it ends and how hard it presses.
struct Touch {
    // The pressure of input that measures none (a mouse button): a full press, as SDL2 reports for the
    // touches it makes of mouse clicks.
    static constexpr double defaultForce = 1;

    uint64_t identifier { 0 };
    TouchPhase phase { TouchPhase::Began };
    Point locationInWindow;
    Point firstLocationInWindow;
    int tapCount { 1 };
    RefPtr<View> view;
    // From 0 (barely touching) to 1 (the hardest press the screen tells apart).
    double force { defaultForce };

    // The location in the view's coordinates (the window's for none).
    Point locationInView(const View*) const;
};

} // namespace Orvex
