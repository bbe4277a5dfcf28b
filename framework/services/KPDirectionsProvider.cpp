/*
 * Keeps one process-wide slot for the provider, which `install` replaces and `current` reads, so
 * callers should ask `current` at each use instead of holding on to an earlier answer.
 */
#include "services/KPDirectionsProvider.h"

#include "core/InstalledInstance.h"
#include "runtime/ClassBuilder.h"
#include "services/KPRoutingService.h"
#include "utilities/KPLocation.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPDirectionsProvider)

namespace {
constinit InstalledInstance<KPDirectionsProvider, KPRoutingService> s_directionsProvider;
}

RefPtr<KPDirectionsProvider> KPDirectionsProvider::current()
{
    return s_directionsProvider.get();
}

void KPDirectionsProvider::install(RefPtr<KPDirectionsProvider> provider)
{
    s_directionsProvider.install(std::move(provider));
}
