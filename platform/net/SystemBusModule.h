#pragma once

#include "bluetooth/BeaconAdvertiser.h"
#include "modules/ModuleLoader.h"
#include "net/WiFiConfiguration.h"
#include <mutex>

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

// The service of one of the module's factories, made at its first use; null with the reason for people
// when the module is missing.
template<typename Service> class SystemBusService final {
public:
    using Factory = RefPtr<Service> (*SystemBusModule::*)();
    explicit SystemBusService(Factory factory)
        : m_factory(factory)
    {
    }

    RefPtr<Service> get(String* reason)
    {
        std::call_once(m_once, [&] {
            if (const auto* module = loadModule<SystemBusModule>(&m_reason))
                m_service = (module->*m_factory)();
        });
        if (reason)
            *reason = m_reason;
        return m_service;
    }

private:
    Factory m_factory;
    std::once_flag m_once;
    RefPtr<Service> m_service;
    String m_reason;
};

} // namespace Orvex
