#include "net/WiFiConfiguration.h"

#include "core/InstalledInstance.h"

namespace Orvex {

namespace {

class UnavailableWiFiConfiguration final : public WiFiConfiguration {
public:
    void apply(const Network&, Completion completion) override
    {
        completion(unavailable, "Joining Wi-Fi networks is unavailable on this machine.");
    }
    std::vector<String> currentNetworkNames() override { return {}; }
};

constinit InstalledInstance<WiFiConfiguration, UnavailableWiFiConfiguration> installedWiFiConfiguration;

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
