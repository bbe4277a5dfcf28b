#include "engine/KPProgressDisplay.h"

#include <mutex>

using namespace Orvex;

namespace {

struct InstalledDisplays {
    std::mutex lock;
    RefPtr<KPProgressDisplay> shared;
    KPProgressDisplay::Factory factory;
};

InstalledDisplays& installedDisplays()
{
    static InstalledDisplays displays;
    return displays;
}

} // namespace

RefPtr<KPProgressDisplay> KPProgressDisplay::sharedInstance()
{
    auto& displays = installedDisplays();
    std::lock_guard lock(displays.lock);
    return displays.shared;
}

RefPtr<KPProgressDisplay> KPProgressDisplay::create()
{
    auto& displays = installedDisplays();
    Factory factory;
    {
        std::lock_guard lock(displays.lock);
        factory = displays.factory;
    }
    return factory ? factory() : nullptr;
}

void KPProgressDisplay::install(RefPtr<KPProgressDisplay> shared, Factory factory)
{
    auto& displays = installedDisplays();
    std::lock_guard lock(displays.lock);
    displays.shared = std::move(shared);
    displays.factory = std::move(factory);
}
