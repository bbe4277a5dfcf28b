#pragma once

#include "runtime/String.h"
#include <array>
#include <cstdint>

namespace Orvex {

// Random (version 4) UUIDs in the platform's upper-case text form "XXXXXXXX-XXXX-4XXX-YXXX-XXXXXXXXXXXX".
namespace UUID {

using Bytes = std::array<uint8_t, 16>;

Bytes randomBytes();
String createString();
String string(const Bytes&);
// YES for 36 characters of hexadecimal digits (either case) with hyphens at positions 8, 13, 18 and 23:
// the shape of every identifier this system hands out, and so safe to use as a file name.
bool isUUIDShaped(const String&);

} // namespace UUID
} // namespace Orvex
