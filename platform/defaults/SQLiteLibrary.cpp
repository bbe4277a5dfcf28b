#include "defaults/SQLiteLibrary.h"

namespace Orvex {

namespace {

// Set before SQLite initialises. Each connection would otherwise fill a lookaside buffer of about 120 KB
// and a first batch of 20 cache pages at once, writing into every page of them: in a short process that
// opens four suites those first writes cost more than the queries. The allocator serves both kinds of
// memory as fast, and only as much as is used.
bool configure()
{
    constexpr int lookasideSlotSize = 128;
    constexpr int lookasideSlots = 32;
    ::sqlite3_config(SQLITE_CONFIG_LOOKASIDE, lookasideSlotSize, lookasideSlots);
    ::sqlite3_config(SQLITE_CONFIG_PAGECACHE, nullptr, 0, 0);
    return true;
}

} // namespace

const SQLiteLibrary& SQLiteLibrary::shared()
{
    [[maybe_unused]] static const bool configured = configure();
#define ORVEX_LINKED_SQLITE_FUNCTION(name) &::sqlite3_##name,
    static constexpr SQLiteLibrary calls { ORVEX_FOR_EACH_SQLITE_FUNCTION(ORVEX_LINKED_SQLITE_FUNCTION) };
#undef ORVEX_LINKED_SQLITE_FUNCTION
    return calls;
}

} // namespace Orvex
