/*
 * Plays gestures by alternating touches with pass, which moves the process clock on and then
 * drains the main loop, so that timers due by the new time fire before the next touch is sent.
 */
#include "support/GestureDriver.h"

#include <algorithm>

#include "loop/RunLoop.h"
#include "runtime/Clock.h"
#include "ui/ScreenDriver.h"
#include "ui/Window.h"

using namespace Orvex;

namespace OrvexTest {

namespace {

void pass(double seconds)
{
    Clock::advance(std::chrono::duration<double>(seconds));
    ScreenDriver::drainMainLoop();
}

} // namespace

void longPress(Window& window, Point point, double seconds)
{
    window.sendTouch(1, TouchPhase::Began, point);
    pass(seconds);
    window.sendTouch(1, TouchPhase::Ended, point);
    ScreenDriver::drainMainLoop();
}

void doubleTap(Window& window, Point point)
{
    window.tap(point);
    pass(0.1);
    window.tap(point);
    ScreenDriver::drainMainLoop();
}

void drag(Window& window, Point from, Point to, int steps)
{
    // Zero or fewer steps become one, so the touch still moves to the end before it is lifted.
    // Going from x 100 to 200 in 10 steps, step 3 moves to 130.
    steps = std::max(1, steps);
    window.sendTouch(2, TouchPhase::Began, from);
    for (int step = 1; step <= steps; ++step) {
        pass(0.016);
        double fraction = double(step) / steps;
        window.sendTouch(2, TouchPhase::Moved, { from.x + (to.x - from.x) * fraction, from.y + (to.y - from.y) * fraction });
    }
    window.sendTouch(2, TouchPhase::Ended, to);
    ScreenDriver::drainMainLoop();
}

} // namespace OrvexTest
