/*
 * Holds the one map search shared by the whole program, with KPGeocodingMapSearch as the default.
 */
#include "viewers/KPMapSearchProvider.h"

#include "core/InstalledInstance.h"
#include "runtime/Array.h"
#include "runtime/ClassBuilder.h"
#include "services/KPGeocodingMapSearch.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPMapSearchProvider)

namespace {
// constinit rules out dynamic initialisation, so start-up code in other sources can't find the
// holder unconstructed.
constinit InstalledInstance<KPMapSearchProvider, KPGeocodingMapSearch> s_mapSearchProvider;
}

RefPtr<KPMapSearchProvider> KPMapSearchProvider::current()
{
    return s_mapSearchProvider.get();
}

void KPMapSearchProvider::install(RefPtr<KPMapSearchProvider> provider)
{
    s_mapSearchProvider.install(std::move(provider));
}
