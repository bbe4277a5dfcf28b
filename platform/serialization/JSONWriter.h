#pragma once

#include "serialization/SerializationError.h"
#include <optional>
#include <string>

namespace Orvex {

// Writes values as RFC 8259 JSON in UTF-8, compact or indented by two spaces. Dictionaries keep their
// key order. Strings escape quote, backslash and "/" ("\/", as the platform's writer does), control
// characters (\b \f \n \r \t, else \u00XX) and surrogates without a partner; other text is written
// as UTF-8.
//
// Numbers are written so that reading the text back gives the same kind and value, and reading and
// writing again gives the same text: integers as integers, doubles with the shortest digits that
// read back to the same double and always with a fraction or an exponent ("1.0", not "1"), so that
// they come back as doubles. JSON has no single-precision kind: a float is written with its own
// shortest digits and comes back as a double with the same float value, and integers come back in the
// smallest of the 32- and 64-bit kinds that holds them (equal by value).
//
// Dates, data, sets and other objects, non-finite numbers, non-text keys and nesting deeper than
// 512 levels (also a container that holds itself) are errors; nothing is written then. The caller
// logs the error.
class JSONWriter {
public:
    static std::optional<std::string> write(
        const Value&, bool prettyPrint = false, SerializationError* error = nullptr);
};

} // namespace Orvex
