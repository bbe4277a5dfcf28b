#pragma once

#include "bluetooth/BeaconAdvertiser.h"
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace Orvex {

// Advertises through BlueZ's LE advertising manager on the system bus: the first adapter that offers
// one, its power reported at `open` and at each change, the beacon exported as an advertisement object
// that BlueZ reads. Signals and BlueZ's calls into the object are served on a GLib loop of its own
// thread; states reach the handler on the main loop.
class BlueZBeaconAdvertiser final : public BeaconAdvertiser {
public:
    BlueZBeaconAdvertiser();
    ~BlueZBeaconAdvertiser() override;

    void open(StateHandler) override;
    String startAdvertising(const Beacon&) override;
    void stopAdvertising() override;

    // iBeacon's manufacturer data (Apple's company 0x004C): type, length, UUID, major, minor and the
    // measured power, or nothing when the UUID is not one.
    static std::optional<std::vector<uint8_t>> manufacturerData(const Beacon&);

private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace Orvex
