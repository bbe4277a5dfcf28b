#pragma once

#include "tasks/media/KPTask_ChooseMedia.h"

// The sources of the Choose Video task: those of Choose Photos with video names and without the
// gallery (7).
class KPTask_ChooseVideo final : public KPTask_ChooseMedia {
public:
    KP_OPTION_TABLE(chooseMediaSourceTable, chooseMediaSources, chooseMediaSourceNames, chooseMediaSourceNamesMap, chooseMediaSourceName)
    static size_t chooseMediaSourceCount() { return chooseMediaSourceTable().count(); }
};
