#pragma once

#include "runtime/Value.h"

namespace Orvex {
class Array;
class Dictionary;
} // namespace Orvex

// The filters of the Apply Photo Filter task: stored identifiers with their display names. Stored
// actions and the "photoFilters" system variable carry the identifiers, so they never change.
class KPTask_ApplyPhotoFilter final {
public:
    static Orvex::RefPtr<Orvex::Array> filters();
    static Orvex::RefPtr<Orvex::Array> filterNames();
    // Value to name.
    static Orvex::RefPtr<Orvex::Dictionary> filterNamesMap();
    // Null for a value outside the table.
    static Orvex::String filterName(const Orvex::Value&);
};
