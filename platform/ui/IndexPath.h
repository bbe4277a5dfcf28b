#pragma once

#include <compare>
#include <cstddef>

namespace Orvex {

// A row (or item) of a section ("NSIndexPath" as tables and collections use it).
struct IndexPath {
    size_t section { 0 };
    size_t row { 0 };
    size_t item() const { return row; }
    auto operator<=>(const IndexPath&) const = default;
};

} // namespace Orvex
