/*
 * Reorders a mutable array in place.
 */
#include "utilities/NSMutableArrayExtended.h"

using namespace Orvex;

namespace NSMutableArrayExtended {

void moveObjectFromIndex(Array& array, uint64_t from, uint64_t to)
{
    if (from == to || !array.isMutable() || from >= array.count() || to >= array.count())
        return;
    // Keep a copy of the element, since the removal takes it out of the array.
    Value moving = array[from];
    array.remove(from);
    array.insert(std::move(moving), to);
}

} // namespace NSMutableArrayExtended
