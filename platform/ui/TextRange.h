#pragma once

#include <cstddef>

namespace Orvex {

// A stretch of text in UTF-16 units ("NSRange"): where it starts and how long it is.
struct TextRange {
    size_t location { 0 };
    size_t length { 0 };
    size_t end() const { return location + length; }
    bool operator==(const TextRange&) const = default;
};

} // namespace Orvex
