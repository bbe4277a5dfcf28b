#pragma once

#include "runtime/Object.h"

namespace Orvex {
class Array;
}

// The map search the location picker asks for places by text. There is none by default (no map
// service is reachable); a program or a test installs one. Called on a background thread.
class KPMapSearchProvider : public Orvex::Object {
    ORVEX_OBJECT(KPMapSearchProvider, Orvex::Object)
public:
    static Orvex::RefPtr<KPMapSearchProvider> current();
    static void install(Orvex::RefPtr<KPMapSearchProvider>);

    // Map items for a natural-language query (see `KPTask_LocalSearch::convertMapItemsToLocations`);
    // null for an error.
    virtual Orvex::RefPtr<Orvex::Array> search(const Orvex::String& query) = 0;
};
