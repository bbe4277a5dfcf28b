#pragma once

#include "core/RefCounted.h"
#include "location/LocationFix.h"
#include "runtime/String.h"
#include <functional>

namespace Orvex {

// Where the process's position comes from: the desktop's location service, a recorded track, a fake.
// Fixes reach the handler on the main run loop, from start until stop.
class LocationSource : public RefCounted<LocationSource> {
public:
    using Handler = std::function<void(const LocationFix&)>;

    virtual ~LocationSource() = default;

    // Why no fixes can come now (no location service, no permission), or null when they can.
    virtual String unavailableReason() = 0;
    // Whether the user refused this program the position (as opposed to no service at all).
    virtual bool isDenied() { return false; }
    virtual void start(Handler) = 0;
    virtual void stop() = 0;
    // Reports the current position again while running: someone began listening and wants a fix now.
    virtual void refresh() { }
};

} // namespace Orvex
