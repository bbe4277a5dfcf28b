#include "tasks/personal/KPTask_RouteTravelTime.h"

#include "runtime/Array.h"
#include "runtime/Dictionary.h"
#include "tasks/KPOptionTable.h"

using namespace Orvex;

namespace {

const KPOptionTable& routeTravelTimeOptions()
{
    static const KPOptionTable options {
        { 1, "Driving" },
        { 2, "Walking" },
        { 4, "Transit" },
        { 268435455, "Any Transport" },
    };
    return options;
}

} // namespace

RefPtr<Array> KPTask_RouteTravelTime::directionsTransportValues()
{
    return routeTravelTimeOptions().values();
}

RefPtr<Array> KPTask_RouteTravelTime::directionsTransportNames()
{
    return routeTravelTimeOptions().names();
}

RefPtr<Dictionary> KPTask_RouteTravelTime::directionsTransportTypeNameMap()
{
    return routeTravelTimeOptions().namesMap();
}

String KPTask_RouteTravelTime::directionsTransportName(const Value& value)
{
    return routeTravelTimeOptions().name(value);
}
