#pragma once

#include "runtime/String.h"
#include <cstdint>

class KPTask;

// What the music tasks share.
namespace KPMediaTaskSupport {

// An option with its "└ variable" override: the override variable's value (the stored option when the
// variable is unset), read as a whole number, wins when it lies in 0..<count; a text that is no whole
// number counts as 0; anything else keeps the stored option.
int64_t optionWithOverride(const KPTask&, const Orvex::String& variable, int64_t stored, int64_t count);

} // namespace KPMediaTaskSupport
