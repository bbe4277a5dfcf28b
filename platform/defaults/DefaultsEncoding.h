#pragma once

#include "runtime/Value.h"
#include <optional>
#include <string>
#include <string_view>

namespace Orvex {

// The stored form of a defaults value: a small self-describing binary encoding that keeps everything a
// property list can hold exactly (the kind of each number, dates, data, nested arrays and dictionaries
// with their key order, texts as their UTF-16 units).
namespace DefaultsEncoding {

// The encoded bytes, or nothing when the value is not a property list (nil, the null object, objects
// other than arrays, dictionaries and data, dictionary keys that are not texts); `failure` then
// describes the offending part.
std::optional<std::string> encode(const Value&, String* failure = nullptr);

// What `encode` answers for a data value holding these bytes, without making the value.
std::string encodeData(std::string_view bytes);

// The value; containers and data come back immutable. Nil (with `ok` false) for bytes that are not
// a complete encoding.
Value decode(std::string_view bytes, bool* ok = nullptr);

// Whether the value is something `encode` accepts.
bool isPropertyList(const Value&);

} // namespace DefaultsEncoding
} // namespace Orvex
