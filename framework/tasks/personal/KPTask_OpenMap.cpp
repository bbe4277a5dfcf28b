#include "tasks/personal/KPTask_OpenMap.h"

using namespace Orvex;

const KPOptionTable& KPTask_OpenMap::mapTypeTable()
{
    static const KPOptionTable table {
        { 0, "Apple Map" },
        { 1, "Google Map" },
    };
    return table;
}
