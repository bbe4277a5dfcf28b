/*
 * Tests a value's class and answers the value or the default; the array form first swaps an array
 * for its first element.
 */
#include "model/NSObjectSafeCast.h"

#include "runtime/Array.h"

using namespace Orvex;

namespace NSObjectSafeCast {

Value castTo(const Value& object, const ClassInfo& type, const Value& defaultValue)
{
    return object.isKindOf(type) ? object : defaultValue;
}

Value castTo(const Value& object, const ClassInfo& type, bool lookupInArray, const Value& defaultValue)
{
    if (lookupInArray) {
        // One level is unwrapped: a nested array is tested as an array.
        if (Array* array = object.asArray())
            return castTo(array->first(), type, defaultValue);
    }
    return castTo(object, type, defaultValue);
}

} // namespace NSObjectSafeCast
