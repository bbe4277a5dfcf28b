#pragma once

#include "net/WiFiConfiguration.h"

namespace Orvex {

// Joins networks through NetworkManager on the first Wi-Fi device: the network's saved profile, brought up
// to date with the passphrase, is activated, else a new profile is added and activated; `apply` answers
// once the connection is up or has failed. A network that one of the devices is on already answers
// `alreadyAssociated`. Calls are made on the caller's thread, over a connection of their own, and
// answered before `apply` returns.
class NetworkManagerWiFi final : public WiFiConfiguration {
public:
    void apply(const Network&, Completion) override;
    std::vector<String> currentNetworkNames() override;
};

} // namespace Orvex
