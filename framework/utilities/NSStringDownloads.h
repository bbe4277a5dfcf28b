#pragma once

#include "runtime/String.h"

namespace NSStringDownloads {
// For a path inside the documents folder's "Downloads": the folder of the file relative to it ("/a/b" for
// "<Downloads>/a/b/file.txt", "/" for a file directly in it); nil for any other path.
Orvex::String remoteFolder(const Orvex::String& path);
} // namespace NSStringDownloads
