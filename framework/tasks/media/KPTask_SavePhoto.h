#pragma once

#include "tasks/KPOptionTable.h"

// The image formats of the Save Photos task, which Save Files offers too: 0 "Default", 1 "JPEG",
// 2 "PNG", 3 "HEIF".
class KPTask_SavePhoto final {
public:
    KP_OPTION_TABLE(saveImageAsTable, saveImageAsValues, saveImageAsNames, saveImageAsNamesMap, saveImageAsName)
};
