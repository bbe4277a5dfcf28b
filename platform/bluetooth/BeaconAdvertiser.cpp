/*
 * Passes beacon advertising on to the service of the system bus module, and answers in its place
 * when there is no such service. Those fallback answers are posted to the main loop instead of
 * being called directly, so they arrive the same way as real ones.
 */
#include "bluetooth/BeaconAdvertiser.h"

#include "core/InstalledInstance.h"
#include "loop/RunLoop.h"
#include "net/SystemBusModule.h"

namespace Orvex {

namespace {

// BlueZ's, through the system bus module loaded at the first use; without the module the machine counts
// as unsupported and advertising says why.
class SystemBeaconAdvertiser final : public BeaconAdvertiser {
public:
    void open(StateHandler handler) override
    {
        // The handler is moved only on the branch that returns, so it is still whole for the
        // fallback below.
        if (auto service = backend(nullptr))
            return service->open(std::move(handler));
        RunLoop::main().post([handler = std::move(handler)] { handler(stateUnsupported); });
    }
    void startAdvertising(const Beacon& beacon, StartCompletion completion) override
    {
        String reason;
        if (auto service = backend(&reason))
            return service->startAdvertising(beacon, std::move(completion));
        // The reason is captured by value, since the local is gone by the time the main loop runs
        // this.
        RunLoop::main().post([completion = std::move(completion), reason] { completion(reason); });
    }
    void stopAdvertising() override
    {
        if (auto service = backend(nullptr))
            service->stopAdvertising();
    }

private:
    RefPtr<BeaconAdvertiser> backend(String* reason) { return m_backend.get(reason); }

    SystemBusService<BeaconAdvertiser> m_backend { &SystemBusModule::createBeaconAdvertiser };
};

// Being constant-initialised, it does not depend on the order in which static objects of different
// files are set up.
constinit InstalledInstance<BeaconAdvertiser, SystemBeaconAdvertiser> installedBeaconAdvertiser;

} // namespace

RefPtr<BeaconAdvertiser> BeaconAdvertiser::current()
{
    return installedBeaconAdvertiser.get();
}

void BeaconAdvertiser::install(RefPtr<BeaconAdvertiser> advertiser)
{
    installedBeaconAdvertiser.install(std::move(advertiser));
}

} // namespace Orvex
