#pragma once

#include "runtime/Object.h"

namespace Orvex {
class Array;
}

// The map search that the location picker and the Find Location and Local Search tasks ask for places by
// text: the geocoding service of the settings (KPGeocodingMapSearch) until a program or a test installs
// another. Called on a background thread.
class KPMapSearchProvider : public Orvex::Object {
    ORVEX_OBJECT(KPMapSearchProvider, Orvex::Object)
public:
    static Orvex::RefPtr<KPMapSearchProvider> current();
    // Null goes back to the settings' service.
    static void install(Orvex::RefPtr<KPMapSearchProvider>);

    // Map items for a natural-language query (see `KPTask_LocalSearch::convertMapItemsToLocations`), in
    // the service's order; null for an error, whose description goes to `error`.
    virtual Orvex::RefPtr<Orvex::Array> search(const Orvex::String& query, Orvex::String& error) = 0;
};
