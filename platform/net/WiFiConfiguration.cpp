/*
 * Keeps the process's Wi-Fi service and supplies one that forwards each call to a backend made by
 * the system bus module. Callers get the service from `current()`; a failure to obtain the backend
 * reaches them through the completion or as an empty list.
 */
#include "net/WiFiConfiguration.h"

#include "core/InstalledInstance.h"
#include "net/SystemBusModule.h"

namespace Orvex {

namespace {

// NetworkManager's, through the system bus module loaded at the first use; without the module, joining
// is unavailable and says why.
class SystemWiFiConfiguration final : public WiFiConfiguration {
public:
    void apply(const Network& network, Completion completion) override
    {
        String reason;
        // The completion is moved away only inside this branch, so it is still intact for the call
        // below when there is no backend.
        if (auto service = backend(&reason))
            return service->apply(network, std::move(completion));
        // Here the completion runs before `apply` returns, so callers must be ready for an answer
        // during their own call.
        completion(unavailable, reason);
    }
    std::vector<String> currentNetworkNames() override
    {
        // No reason is asked for, because this result has no place to report one.
        auto service = backend(nullptr);
        return service ? service->currentNetworkNames() : std::vector<String> {};
    }

private:
    RefPtr<WiFiConfiguration> backend(String* reason) { return m_backend.get(reason); }

    SystemBusService<WiFiConfiguration> m_backend { &SystemBusModule::createWiFiConfiguration };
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
