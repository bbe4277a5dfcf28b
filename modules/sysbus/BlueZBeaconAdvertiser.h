#pragma once

#include "bluetooth/BeaconAdvertiser.h"
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace Orvex {

// Advertises through BlueZ's LE advertising manager on the system bus: the first adapter that offers
// one, its power reported at `open` and at each change, the beacon exported as an advertisement object
// that BlueZ reads. Every call is carried out in turn on a GLib loop of its own thread, over a bus
// connection of its own, which also serves the signals and BlueZ's calls into the object; states and
// the start's answer reach the main loop.
class BlueZBeaconAdvertiser final : public BeaconAdvertiser {
public:
    BlueZBeaconAdvertiser();
    ~BlueZBeaconAdvertiser() override;

    void open(StateHandler) override;
    void startAdvertising(const Beacon&, StartCompletion) override;
    void stopAdvertising() override;

    // iBeacon's manufacturer data (Apple's company 0x004C): type, length, UUID, major, minor and the
    // measured power, or nothing when the UUID is not one.
    static std::optional<std::vector<uint8_t>> manufacturerData(const Beacon&);

private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace Orvex
