#pragma once

#include "runtime/Array.h"
#include <cstdint>

namespace NSMutableArrayExtended {

// Moves the element at `from` to `to`, counted in the array after the removal. Positions outside the
// array, or an array that cannot change, leave it unchanged.
void moveObjectFromIndex(Orvex::Array&, uint64_t from, uint64_t to);

} // namespace NSMutableArrayExtended
