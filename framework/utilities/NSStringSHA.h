#pragma once

#include "runtime/String.h"

namespace NSStringSHA {
// The SHA-1 digest of the text's UTF-8 bytes as 40 lower-case hexadecimal digits; nil for nil.
Orvex::String sha1(const Orvex::String&);
} // namespace NSStringSHA
