#pragma once

#include "core/RefCounted.h"
#include "runtime/String.h"
#include <functional>

namespace Orvex {

// Advertising the machine as an iBeacon (a Bluetooth LE peripheral): `open` reports the adapter's state
// on the main loop, now and at each change, with the platform's numbers (2 unsupported, 4 powered off,
// 5 powered on; others leave things as they are); advertising may start once it is powered on. Every
// call returns at once, whatever the adapter's service takes to answer: the main thread never waits for
// it. The process's advertiser is installed like other services; without one the machine counts as
// unsupported.
class BeaconAdvertiser : public RefCounted<BeaconAdvertiser> {
public:
    static constexpr int64_t stateUnsupported = 2;
    static constexpr int64_t statePoweredOff = 4;
    static constexpr int64_t statePoweredOn = 5;

    struct Beacon {
        String proximityUUID;
        uint16_t major { 0 };
        uint16_t minor { 0 };
        String localName;
    };
    using StateHandler = std::function<void(int64_t state)>;
    // On the main loop: null once advertising has started, else why it did not.
    using StartCompletion = std::function<void(const String& error)>;

    virtual ~BeaconAdvertiser() = default;
    virtual void open(StateHandler) = 0;
    virtual void startAdvertising(const Beacon&, StartCompletion) = 0;
    // Stops what was started, or is still starting; harmless when nothing is.
    virtual void stopAdvertising() = 0;

    static RefPtr<BeaconAdvertiser> current();
    static void install(RefPtr<BeaconAdvertiser>);
};

} // namespace Orvex
