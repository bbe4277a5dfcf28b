#pragma once

#include "tasks/KPOptionTable.h"

// The transport types of the Route Travel Time task: bits of the directions transport-type set.
class KPTask_RouteTravelTime final {
public:
    KP_OPTION_TABLE(directionsTransportTable, directionsTransportValues, directionsTransportNames, directionsTransportTypeNameMap, directionsTransportName)
};
