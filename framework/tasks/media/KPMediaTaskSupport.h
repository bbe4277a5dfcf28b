#pragma once

#include "runtime/String.h"
#include <cstdint>

namespace Orvex {
class Array;
}

class KPTask;

// What the music tasks share.
namespace KPMediaTaskSupport {

// An option with its "└ variable" override: the override variable's value (the stored option when the
// variable is unset), read as a whole number, wins when it lies in 0..<count; a text that is no whole
// number counts as 0; anything else keeps the stored option.
int64_t optionWithOverride(const KPTask&, const Orvex::String& variable, int64_t stored, int64_t count);

// The items of a task that works on a list: an array as it is, any other value (but nil and the empty
// text) a list of one; null for no items.
Orvex::RefPtr<Orvex::Array> inputAsList(const Orvex::Value&);

} // namespace KPMediaTaskSupport
