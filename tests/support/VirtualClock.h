#pragma once

#include "runtime/Clock.h"
#include "runtime/Date.h"

namespace OrvexTest {

// Runs the process clock in virtual time from the given moment for the lifetime of the object.
class VirtualClock {
public:
    explicit VirtualClock(Orvex::Date start) { Orvex::Clock::useVirtualTime(start); }
    ~VirtualClock() { Orvex::Clock::useSystemTime(); }
    VirtualClock(const VirtualClock&) = delete;
    VirtualClock& operator=(const VirtualClock&) = delete;
};

} // namespace OrvexTest
