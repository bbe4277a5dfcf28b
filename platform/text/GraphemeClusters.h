#pragma once

#include "runtime/String.h"
#include <cstddef>

namespace Orvex::GraphemeClusters {

// The length, in UTF-16 units, of the longest start of the text that ends between two user-perceived
// characters (extended grapheme clusters) and is at most `maxUnits` long: cutting there never splits a
// surrogate pair, an emoji sequence or a letter from its marks. A first character longer than the
// limit is kept whole.
size_t prefixLength(const String&, size_t maxUnits);

} // namespace Orvex::GraphemeClusters
