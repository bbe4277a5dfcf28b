#pragma once

#include "runtime/String.h"

namespace Orvex {

// Makes a name that came from outside data (a contact's name, a title, a download's name) safe to use as
// one file name inside a folder of ours: path separators become "-", control characters go, surrounding
// blanks are trimmed, "." and ".." are refused and the length is kept within the file system's 255 bytes.
namespace FileNameSanitizer {
// The safe name; the fallback when nothing usable is left.
String sanitize(const String& name, const String& fallback = "Untitled");
// YES when the name is already safe (sanitize would return it unchanged).
bool isSafe(const String& name);
} // namespace FileNameSanitizer

} // namespace Orvex
