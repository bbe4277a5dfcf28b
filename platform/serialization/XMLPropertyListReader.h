#pragma once

#include "serialization/SerializationError.h"
#include <string_view>

namespace Orvex {

class Data;

struct XMLPropertyListReadOptions {
    // Arrays and dictionaries come back mutable, as the JSON reader's do.
    bool mutableContainers { true };
};

// Reads the platform's XML property lists (version 1.0): <plist> holding one of dict (key order kept;
// a repeated key keeps its first position and its last value), array, string, integer (32-bit when it
// fits, else 64-bit), real (double), true, false, date (ISO 8601 in UTC) and data (Base64).
// The document is untrusted input: it is never given network or file access, and a document that
// declares or uses entities of its own is refused rather than expanded.
class XMLPropertyListReader {
public:
    using Options = XMLPropertyListReadOptions;

    // The value, or nil with `error` (when given) describing the first fault.
    static Value read(std::string_view bytes, SerializationError* error = nullptr, Options = {});
    static Value read(const Data&, SerializationError* error = nullptr, Options = {});
};

} // namespace Orvex
