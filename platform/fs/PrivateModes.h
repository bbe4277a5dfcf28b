#pragma once

#include <sys/types.h>

namespace Orvex {

// Permissions of what only the user may read (secrets, the pasteboard's copies).
constexpr mode_t privateFolderMode = 0700;
constexpr mode_t privateFileMode = 0600;

} // namespace Orvex
