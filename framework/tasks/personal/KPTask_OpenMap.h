#pragma once

#include "tasks/KPOptionTable.h"

// The map types of the Open Map task: the web map service (0) or another maps app (1).
class KPTask_OpenMap final {
public:
    KP_OPTION_TABLE(mapTypeTable, mapTypes, mapTypeNames, mapTypeNameDict, mapTypeName)
};
