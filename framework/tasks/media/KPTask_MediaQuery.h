#pragma once

#include "runtime/Value.h"

namespace Orvex {
class Array;
class Dictionary;
} // namespace Orvex

// The query types of the Media Query task.
class KPTask_MediaQuery final {
public:
    static Orvex::RefPtr<Orvex::Array> mediaQueryTypeValues();
    static Orvex::RefPtr<Orvex::Array> mediaQueryTypeNames();
    // Value to name.
    static Orvex::RefPtr<Orvex::Dictionary> mediaQueryTypeNamesMap();
    // Null for a value outside the table.
    static Orvex::String mediaQueryTypeName(const Orvex::Value&);
};
