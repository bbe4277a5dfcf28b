// The system bus module: the services that speak D-Bus to NetworkManager and BlueZ.
#include "net/SystemBusModule.h"

#include "BlueZBeaconAdvertiser.h"
#include "NetworkManagerWiFi.h"

namespace {

Orvex::RefPtr<Orvex::WiFiConfiguration> createWiFiConfiguration()
{
    return Orvex::make<Orvex::NetworkManagerWiFi>();
}

Orvex::RefPtr<Orvex::BeaconAdvertiser> createBeaconAdvertiser()
{
    return Orvex::make<Orvex::BlueZBeaconAdvertiser>();
}

} // namespace

extern "C" __attribute__((visibility("default"))) const Orvex::SystemBusModule* orvexSystemBusModule()
{
    static const Orvex::SystemBusModule module { Orvex::SystemBusModule::description.version, createWiFiConfiguration, createBeaconAdvertiser };
    return &module;
}
