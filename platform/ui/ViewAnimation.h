#pragma once

#include <functional>

namespace Orvex {

// Animated changes of views ("+[UIView animateWithDuration:animations:completion:]"). Headless, the
// changes take their final values at once and the completion runs on the main loop once the duration
// has passed on the process clock, so tests drive it with the virtual clock. A duration that is not
// positive completes on the next turn of the main loop.
namespace ViewAnimation {

void animate(double duration, const std::function<void()>& changes, std::function<void(bool finished)> completion = {});

} // namespace ViewAnimation
} // namespace Orvex
