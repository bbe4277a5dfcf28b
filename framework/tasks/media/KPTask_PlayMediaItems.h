#pragma once

#include "runtime/Value.h"

namespace Orvex {
class Array;
class Dictionary;
} // namespace Orvex

// The shuffle modes of the Play Media Items task, numbers the player takes unchanged.
class KPTask_PlayMediaItems final {
public:
    static Orvex::RefPtr<Orvex::Array> shuffleModeValues();
    static Orvex::RefPtr<Orvex::Array> shuffleModeNames();
    // Value to name.
    static Orvex::RefPtr<Orvex::Dictionary> shuffleModeNamesMap();
    // Null for a value outside the table.
    static Orvex::String shuffleModeName(const Orvex::Value&);
};
