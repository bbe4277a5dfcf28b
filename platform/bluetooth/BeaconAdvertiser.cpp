#include "bluetooth/BeaconAdvertiser.h"

#include "core/InstalledInstance.h"
#include "loop/RunLoop.h"

namespace Orvex {

namespace {

class UnsupportedBeaconAdvertiser final : public BeaconAdvertiser {
public:
    void open(StateHandler handler) override
    {
        RunLoop::main().post([handler = std::move(handler)] { handler(stateUnsupported); });
    }
    String startAdvertising(const Beacon&) override { return "Bluetooth LE advertising is unavailable on this machine."; }
    void stopAdvertising() override { }
};

constinit InstalledInstance<BeaconAdvertiser, UnsupportedBeaconAdvertiser> installedBeaconAdvertiser;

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
