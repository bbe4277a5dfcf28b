#pragma once

#include "runtime/Value.h"

namespace Orvex {
class Array;
class Dictionary;
} // namespace Orvex

// The transport types of the Route Travel Time task: bits of the directions transport-type set.
class KPTask_RouteTravelTime final {
public:
    static Orvex::RefPtr<Orvex::Array> directionsTransportValues();
    static Orvex::RefPtr<Orvex::Array> directionsTransportNames();
    // Value to name.
    static Orvex::RefPtr<Orvex::Dictionary> directionsTransportTypeNameMap();
    // Null for a value outside the table.
    static Orvex::String directionsTransportName(const Orvex::Value&);
};
