#pragma once

#include <functional>
#include <optional>

namespace Orvex {

// Animated changes of views ("+[UIView animateWithDuration:animations:completion:]"). The changes take
// their final values at once: views answer them as soon as the call returns. A view that animates a
// change of its own (a map's region) draws it over the duration of the animation the change was made
// in, on the process clock (`currentDuration`); other changes are drawn at once. The completion runs on
// the main loop once the duration has passed on the process clock, so tests drive it with the virtual
// clock. A duration that is not positive completes on the next turn of the main loop.
namespace ViewAnimation {

void animate(double duration, const std::function<void()>& changes, std::function<void(bool finished)> completion = {});

// The duration of the animation whose changes this thread is making, the innermost one when they nest;
// none outside `changes`.
std::optional<double> currentDuration();

} // namespace ViewAnimation
} // namespace Orvex
