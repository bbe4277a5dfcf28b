#pragma once

#include "runtime/Value.h"

namespace Orvex {
class Array;
class Dictionary;
} // namespace Orvex

// The map types of the Open Map task: the web map service (0) or another maps app (1).
class KPTask_OpenMap final {
public:
    static Orvex::RefPtr<Orvex::Array> mapTypes();
    static Orvex::RefPtr<Orvex::Array> mapTypeNames();
    // Value to name.
    static Orvex::RefPtr<Orvex::Dictionary> mapTypeNameDict();
    // Null for a value outside the table.
    static Orvex::String mapTypeName(const Orvex::Value&);
};
