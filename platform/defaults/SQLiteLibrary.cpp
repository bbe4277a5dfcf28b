#include "defaults/SQLiteLibrary.h"

namespace Orvex {

const SQLiteLibrary& SQLiteLibrary::shared()
{
#define ORVEX_LINKED_SQLITE_FUNCTION(name) &::sqlite3_##name,
    static constexpr SQLiteLibrary calls { ORVEX_FOR_EACH_SQLITE_FUNCTION(ORVEX_LINKED_SQLITE_FUNCTION) };
#undef ORVEX_LINKED_SQLITE_FUNCTION
    return calls;
}

} // namespace Orvex
