#include "tasks/personal/KPTask_RouteTravelTime.h"

using namespace Orvex;

const KPOptionTable& KPTask_RouteTravelTime::directionsTransportTable()
{
    static const KPOptionTable table {
        { 1, "Driving" },
        { 2, "Walking" },
        { 4, "Transit" },
        { 268435455, "Any Transport" },
    };
    return table;
}
