#pragma once

#include "runtime/Value.h"

namespace Orvex {
class Array;
class Dictionary;
} // namespace Orvex

// The player actions of the Control Media Playback task.
class KPTask_ControlMediaPlayback final {
public:
    static Orvex::RefPtr<Orvex::Array> mediaPlayerActionValues();
    static Orvex::RefPtr<Orvex::Array> mediaPlayerActionNames();
    // Value to name.
    static Orvex::RefPtr<Orvex::Dictionary> mediaPlayerActionNamesMap();
    // Null for a value outside the table.
    static Orvex::String mediaPlayerActionName(const Orvex::Value&);
};
