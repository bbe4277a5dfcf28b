#include "net/WiFiConfiguration.h"

#include "core/InstalledInstance.h"
#include "net/SystemBusModule.h"
#include <mutex>

namespace Orvex {

namespace {

// NetworkManager's, through the system bus module loaded at the first use; without the module, joining
// is unavailable and says why.
class SystemWiFiConfiguration final : public WiFiConfiguration {
public:
    void apply(const Network& network, Completion completion) override
    {
        String reason;
        if (auto service = backend(&reason))
            return service->apply(network, std::move(completion));
        completion(unavailable, reason);
    }
    std::vector<String> currentNetworkNames() override
    {
        auto service = backend(nullptr);
        return service ? service->currentNetworkNames() : std::vector<String> {};
    }

private:
    RefPtr<WiFiConfiguration> backend(String* reason)
    {
        std::call_once(m_once, [&] {
            const auto* module = loadModule<SystemBusModule>(&m_reason);
            if (module)
                m_backend = module->createWiFiConfiguration();
        });
        if (reason)
            *reason = m_reason;
        return m_backend;
    }

    std::once_flag m_once;
    RefPtr<WiFiConfiguration> m_backend;
    String m_reason;
};

constinit InstalledInstance<WiFiConfiguration, SystemWiFiConfiguration> installedWiFiConfiguration;

} // namespace

RefPtr<WiFiConfiguration> WiFiConfiguration::current()
{
    return installedWiFiConfiguration.get();
}

void WiFiConfiguration::install(RefPtr<WiFiConfiguration> configuration)
{
    installedWiFiConfiguration.install(std::move(configuration));
}

} // namespace Orvex
