/*
 * Passes a map search on to the shared geocoding function and hands its list or null back
 * unchanged.
 */
#include "services/KPGeocodingMapSearch.h"

#include "runtime/Array.h"
#include "runtime/ClassBuilder.h"
#include "services/KPGeocodingService.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPGeocodingMapSearch)

RefPtr<Array> KPGeocodingMapSearch::search(const String& query, String& error)
{
    return KPGeocodingService::search(query, error);
}
