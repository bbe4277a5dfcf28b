#pragma once

#include "tasks/KPOptionTable.h"

// The shuffle modes of the Play Media Items task, numbers the player takes unchanged.
class KPTask_PlayMediaItems final {
public:
    KP_OPTION_TABLE(shuffleModeTable, shuffleModeValues, shuffleModeNames, shuffleModeNamesMap, shuffleModeName)
};
