#pragma once

#include "serialization/SerializationError.h"
#include <initializer_list>
#include <string_view>

namespace Orvex {

class Data;

// Reads RFC 8259 JSON (UTF-8) into values without losing what the text says: integers that fit 32 bits
// become 32-bit numbers, larger ones 64-bit, and beyond that doubles; numbers with a fraction or an
// exponent are doubles; objects become mutable dictionaries in the text's key order (a repeated key
// keeps its first position and its last value); arrays become mutable arrays; null is Value::null().
// String escapes are decoded to UTF-16, and an escaped surrogate without its partner is kept as that
// code unit. Invalid UTF-8, control characters inside strings and anything after the value are errors.
struct JSONReadOptions {
    // The platform's strict form: the top level must be an array or an object.
    bool requireContainer { false };
    // Deeper nesting is refused rather than exhausting the stack.
    unsigned maximumDepth { 512 };
};

class JSONReader {
public:
    using Options = JSONReadOptions;

    // The value, or nil with `error` (when given) describing the first fault.
    static Value read(std::string_view utf8, SerializationError* error = nullptr, Options = {});
    static Value read(const Data&, SerializationError* error = nullptr, Options = {});
    // The text as UTF-8; offsets in errors count its UTF-8 bytes.
    static Value readText(const String& text, SerializationError* error = nullptr, Options = {});
    // The members of the object that `utf8` holds whose keys are among `names`, in a dictionary as `read`
    // makes it. The whole document is checked as `read` checks it, so the same documents fail, but the
    // values of the other members are not made. Nil, with `error`, when the document is not an object.
    static Value readMembers(std::string_view utf8, std::initializer_list<std::string_view> names,
        SerializationError* error = nullptr, Options = {});
};

} // namespace Orvex
