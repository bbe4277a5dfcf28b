#pragma once

#include "tasks/KPOptionTable.h"

// The query types of the Media Query task.
class KPTask_MediaQuery final {
public:
    KP_OPTION_TABLE(mediaQueryTypeTable, mediaQueryTypeValues, mediaQueryTypeNames, mediaQueryTypeNamesMap, mediaQueryTypeName)
};
