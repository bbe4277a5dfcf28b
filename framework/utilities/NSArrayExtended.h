#pragma once

#include "runtime/Array.h"
#include <cstdint>
#include <functional>

namespace Orvex {
class Dictionary;
class Set;
} // namespace Orvex

// Joining, picking, filtering and transforming arrays. Blocks are called once per element, in order,
// on the calling thread; the array must not change while a block runs.
namespace NSArrayExtended {

using Predicate = std::function<bool(const Orvex::Value&)>;
using Transform = std::function<Orvex::Value(const Orvex::Value&)>;

// The elements' descriptions joined with "," (no spaces).
Orvex::String asString(const Orvex::Array&);

// Joins the elements' descriptions with the separator, the last one with `lastSeparator` when given.
// `surroundedBy` "[,]" puts "[" before and "]" after each element; without "," the same text goes on
// both sides. A separator is written only after something was written.
Orvex::String componentsJoinedByString(const Orvex::Array&, const Orvex::String& separator,
    const Orvex::String& lastSeparator = {}, const Orvex::String& surroundedBy = {});

// The first element of an array with fewer than two, else one picked uniformly at random; nil when empty.
Orvex::Value anyObject(const Orvex::Array&);

// The elements for which the predicate answers YES, in order (a mutable array); all of them without one.
Orvex::RefPtr<Orvex::Array> arrayWithArray(const Orvex::Array&, const Predicate& filter);
inline Orvex::RefPtr<Orvex::Array> filteredArray(const Orvex::Array& array, const Predicate& filter)
{
    return arrayWithArray(array, filter);
}

// The block's results (nil results skipped) as a mutable array, set, or dictionary keyed by the result.
Orvex::RefPtr<Orvex::Array> transformedArray(const Orvex::Array&, const Transform&);
Orvex::RefPtr<Orvex::Set> transformedSet(const Orvex::Array&, const Transform&);
Orvex::RefPtr<Orvex::Dictionary> transformedDictionary(const Orvex::Array&, const Transform& key);

void forEach(const Orvex::Array&, const std::function<void(const Orvex::Value&)>&);
// Calls the predicate in order until it answers NO.
void forSome(const Orvex::Array&, const Predicate&);

// The first `count` elements when there are more, else the array itself.
Orvex::RefPtr<Orvex::Array> trim(const Orvex::Array&, uint32_t count);
Orvex::RefPtr<Orvex::Array> reverseArray(const Orvex::Array&);
// A mutable array of the elements' clones (KPCloneable), the elements themselves where they have none.
Orvex::RefPtr<Orvex::Array> deepClone(const Orvex::Array&);
// The array as compact or indented JSON through the stored-record serializer; null when it cannot be written.
Orvex::String asJSON(const Orvex::Array&);
Orvex::String asPrettyJSON(const Orvex::Array&);

} // namespace NSArrayExtended
