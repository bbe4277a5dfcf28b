#pragma once

#include "net/WiFiConfiguration.h"

namespace Orvex {

// Joins networks by asking NetworkManager to add and activate a connection on the first Wi-Fi device;
// a network that one of the devices is on already answers `alreadyAssociated`. Calls are made on the
// caller's thread and answered before `apply` returns.
class NetworkManagerWiFi final : public WiFiConfiguration {
public:
    void apply(const Network&, Completion) override;
    std::vector<String> currentNetworkNames() override;
};

} // namespace Orvex
