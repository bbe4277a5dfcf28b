#pragma once

#include "runtime/Value.h"
#include <initializer_list>
#include <span>

namespace Orvex {

// printf-style formatting with the platform's "%@" (the argument's description). Understands flags,
// width, precision (also "*"), positional arguments ("%2$@"), the length modifiers h, hh, l, ll, q, z,
// t, j, L, and the conversions d i u o x X c C s S e E f F g G a A p % and @. Arguments are Values:
// numbers convert to what the conversion wants, "%s" takes a text. A missing argument formats as if
// it were nil or zero. Widths and precisions are capped, so a hostile format cannot exhaust memory.
String format(const String& format, std::span<const Value> arguments);
String format(const String& format, std::initializer_list<Value> arguments);
inline String format(const String& text) { return format(text, std::span<const Value>()); }

} // namespace Orvex
