#pragma once

#include "runtime/Date.h"
#include <chrono>

namespace Orvex {

// The process clock. Production reads the system clock; tests switch to a virtual clock that only
// moves when advanced, so timers and "now" can be driven exactly.
namespace Clock {

Date now();
// Monotonic time for timers and timeouts (virtual time when the virtual clock is on).
std::chrono::steady_clock::time_point monotonicNow();

void useVirtualTime(Date start);
void useSystemTime();
bool isVirtual();
// Moves virtual time forward; wakes whatever waits on the clock (run loops re-check their timers).
void advance(std::chrono::duration<double> by);

// Called after every advance and every switch between system and virtual time; the run loop registers
// one so that timers fire at the new time.
using AdvanceObserver = void (*)();
void addAdvanceObserver(AdvanceObserver);

} // namespace Clock
} // namespace Orvex
