#pragma once

#include "tasks/KPOptionTable.h"

// The sources of the Choose Photos task (its photo variant names them the same way).
class KPTask_ChooseMedia {
public:
    KP_OPTION_TABLE(chooseMediaSourceTable, chooseMediaSources, chooseMediaSourceNames, chooseMediaSourceNamesMap, chooseMediaSourceName)
    static size_t chooseMediaSourceCount() { return chooseMediaSourceTable().count(); }
};
