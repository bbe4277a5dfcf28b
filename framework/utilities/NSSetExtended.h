#pragma once

#include "runtime/Array.h"
#include "runtime/Set.h"

namespace NSSetExtended {

// YES when at least one element of the array is in the set (any, not all); NO for an empty array.
bool containsObjects(const Orvex::Set&, const Orvex::Array&);

} // namespace NSSetExtended
