#pragma once

#include "bluetooth/BeaconAdvertiser.h"
#include "modules/ModuleLoader.h"
#include "net/WiFiConfiguration.h"

namespace Orvex {

// What the system bus module (GIO's D-Bus client) offers: the services that speak to the machine's
// NetworkManager and BlueZ; see modules/ModuleLoader.h.
struct SystemBusModule {
    static constexpr ModuleLoader::Description description { "liborvex-sysbus.so", "orvexSystemBusModule", 1,
        "Joining Wi-Fi networks and advertising as a beacon" };

    int version { 0 };
    // Joining through NetworkManager.
    RefPtr<WiFiConfiguration> (*createWiFiConfiguration)() { nullptr };
    // Advertising through BlueZ's LE advertising manager.
    RefPtr<BeaconAdvertiser> (*createBeaconAdvertiser)() { nullptr };
};

} // namespace Orvex
