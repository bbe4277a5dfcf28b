#pragma once

#include "runtime/String.h"
#include <vector>

namespace Orvex {

// Entry names of ZIP archives as paths below the folder an archive is unpacked into.
namespace ZipEntryName {

// Whether the name stays below that folder: not empty, not absolute ("/x", "\x", "C:x"), and no ".."
// component, with "\" counted as a separator as well (archives made on Windows use it).
bool isSafe(const String& name);
// The components of the path below that folder that the name unpacks to: "\" is a separator as well,
// and empty and "." components are left out.
std::vector<String> components(const String& name);

} // namespace ZipEntryName
} // namespace Orvex
