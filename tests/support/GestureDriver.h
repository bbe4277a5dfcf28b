#pragma once

#include "ui/Touch.h"

namespace Orvex {
class Window;
}

namespace OrvexTest {

// Gestures a person makes with a finger, as touches sent to a window with the process clock in virtual
// time (VirtualClock.h): the clock moves between the touches and the main loop runs the timers due, so
// that recognizers that wait (a long press, the second tap of a double tap) see the time pass. Each one
// serves the main loop before it returns.

// A press held still at the point for the duration, then lifted.
void longPress(Orvex::Window&, Orvex::Point, double seconds = 0.6);
// Two taps at the point, a tenth of a second apart.
void doubleTap(Orvex::Window&, Orvex::Point);
// A touch that goes down at one point, moves to the other in steps of 16 ms, and is lifted there.
void drag(Orvex::Window&, Orvex::Point from, Orvex::Point to, int steps = 10);

} // namespace OrvexTest
