#pragma once

#include "tasks/media/KPTask_ChooseMedia.h"

// The sources of the Choose Video task: those of Choose Photos with video names and without the
// gallery (7).
class KPTask_ChooseVideo final : public KPTask_ChooseMedia {
public:
    static size_t chooseMediaSourceCount();
    static Orvex::RefPtr<Orvex::Array> chooseMediaSources();
    static Orvex::RefPtr<Orvex::Array> chooseMediaSourceNames();
    // Value to name.
    static Orvex::RefPtr<Orvex::Dictionary> chooseMediaSourceNamesMap();
    // Null for a value outside the table.
    static Orvex::String chooseMediaSourceName(const Orvex::Value&);
};
