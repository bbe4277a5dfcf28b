#pragma once

#include <string_view>

namespace Orvex {

// Wildcard matching of a whole text, as the platform's "like" predicate does it: "*" matches any run of
// characters (also none), "?" exactly one character (a surrogate pair counts as one); everything else
// matches itself, case-sensitively.
namespace Wildcard {
bool matches(std::u16string_view text, std::u16string_view pattern);
}

} // namespace Orvex
