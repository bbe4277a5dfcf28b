/*
 * Keeps the head at index 0.
 */
#include "utilities/NSMutableArrayStack.h"

using namespace Orvex;

namespace NSMutableArrayStack {

Value peek(const Array& array)
{
    return array.first();
}

Value poll(Array& array)
{
    if (array.isEmpty() || !array.isMutable())
        return {};
    // Read the head before removing it by position; an empty or immutable array has already
    // answered nil.
    Value head = array.first();
    array.remove(0);
    return head;
}

void push(Array& array, const Value& value)
{
    if (array.isMutable())
        array.insert(value, 0);
}

} // namespace NSMutableArrayStack
