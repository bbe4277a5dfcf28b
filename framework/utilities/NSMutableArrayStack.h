#pragma once

#include "runtime/Array.h"

// A mutable array used as a queue or a stack: the front of the array is the head and the top.
// Arrays that cannot change are left unchanged.
namespace NSMutableArrayStack {

// The first element; nil when empty.
Orvex::Value peek(const Orvex::Array&);
// Removes and returns the first element (only that one, even when later elements equal it).
Orvex::Value poll(Orvex::Array&);
// Inserts the value at the front.
void push(Orvex::Array&, const Orvex::Value&);
inline Orvex::Value pop(Orvex::Array& array)
{
    return poll(array);
}

} // namespace NSMutableArrayStack
