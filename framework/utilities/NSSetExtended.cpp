/*
 * Tests whether a set and an array overlap, stopping at the first shared element.
 */
#include "utilities/NSSetExtended.h"

using namespace Orvex;

namespace NSSetExtended {

bool containsObjects(const Set& set, const Array& array)
{
    for (const auto& item : array) {
        if (set.contains(item))
            return true;
    }
    return false;
}

} // namespace NSSetExtended
