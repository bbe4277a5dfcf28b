#pragma once

#include "runtime/Value.h"
#include <optional>

class KPAction;
class KPRuntimeActionContext;

// What an intent's answer shows under the spoken message: the run's glance drawn as a tile, or its last
// value as an image, a text, a page, a link or a place. Main thread (the tile is drawn there).
struct IntentContent {
    // Data for the two image kinds, text for texts and links, [latitude, longitude] for a place.
    Orvex::Value content;
    long long contentType { 0 };

    // By the "Siri Result" option the run stored in "$siriResult": 0 the glance, else the output; 1 the
    // glance only; 2 the output only; anything else nothing.
    static std::optional<IntentContent> obtainContent(KPRuntimeActionContext&, KPAction&, int64_t option);
    // The run's "$glance", else the action's, drawn as a tile of the size the run asked for; the glance's
    // decoration flags are the same afterwards, also when drawing raises.
    static std::optional<IntentContent> obtainGlanceContent(KPRuntimeActionContext&, KPAction&);
    // The run's last value (the first element of a list) by its kind.
    static std::optional<IntentContent> obtainOutputContent(KPRuntimeActionContext&);
    static std::optional<IntentContent> contentForValue(const Orvex::Value&);
};
