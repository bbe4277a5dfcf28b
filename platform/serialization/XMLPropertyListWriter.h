#pragma once

#include "serialization/SerializationError.h"
#include <optional>
#include <string>

namespace Orvex {

// Writes values as an XML property list (version 1.0, UTF-8, tab-indented): dictionaries in their key
// order, arrays, strings, integers, reals (shortest digits that read back to the same double; a float
// is written with its own digits and reads back as a double), booleans, dates and data.
// The null object, sets and other objects, non-text keys, text that XML 1.0 cannot carry (control
// characters other than tab, line feed and carriage return, surrogates without a partner, U+FFFE and
// U+FFFF), dates outside the years 1 to 9999 and nesting deeper than 256 levels (what the reader
// takes) are errors; nothing is written then.
class XMLPropertyListWriter {
public:
    static std::optional<std::string> write(const Value&, SerializationError* error = nullptr);
};

} // namespace Orvex
