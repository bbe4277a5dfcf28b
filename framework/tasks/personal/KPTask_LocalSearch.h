#pragma once

#include "runtime/Array.h"

// What the Local Search task shares with the location picker: map search answers turned into places.
// The task grows around it.
class KPTask_LocalSearch {
public:
    // Map items (dictionaries of "name", "latitude", "longitude", "phone", "url" and the address parts
    // "thoroughfare", "locality", "administrativeArea", "postalCode", "country") as `KPLocation`s; items
    // without a coordinate are left out.
    static Orvex::RefPtr<Orvex::Array> convertMapItemsToLocations(const Orvex::Array& mapItems);
};
