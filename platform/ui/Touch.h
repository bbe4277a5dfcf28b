#pragma once

#include "runtime/Color.h"
#include "runtime/WeakPtr.h"
#include <cstdint>

namespace Orvex {

class View;

enum class TouchPhase : uint8_t { Began, Moved, Stationary, Ended, Cancelled };

// One finger on the screen ("UITouch"): where it is in the window, the view it started on and how
// many quick taps it ends.
struct Touch {
    uint64_t identifier { 0 };
    TouchPhase phase { TouchPhase::Began };
    Point locationInWindow;
    Point firstLocationInWindow;
    int tapCount { 1 };
    RefPtr<View> view;

    // The location in the view's coordinates (the window's for none).
    Point locationInView(const View*) const;
};

} // namespace Orvex
