#pragma once

#include "tasks/KPOptionTable.h"

// The player actions of the Control Media Playback task.
class KPTask_ControlMediaPlayback final {
public:
    KP_OPTION_TABLE(mediaPlayerActionTable, mediaPlayerActionValues, mediaPlayerActionNames, mediaPlayerActionNamesMap, mediaPlayerActionName)
};
