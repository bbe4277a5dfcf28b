#include "defaults/SQLiteLibrary.h"

#include "modules/SystemLibrary.h"

namespace Orvex {

const SQLiteLibrary* SQLiteLibrary::load(String* reason)
{
    struct Loaded {
        SQLiteLibrary calls;
        String failure;
    };
    static const Loaded loaded = [] {
        Loaded result;
        SystemLibrary library("libsqlite3.so.0", "Settings and the photo library");
#define ORVEX_BIND_SQLITE_FUNCTION(name) library.bind("sqlite3_" #name, result.calls.name);
        ORVEX_FOR_EACH_SQLITE_FUNCTION(ORVEX_BIND_SQLITE_FUNCTION)
#undef ORVEX_BIND_SQLITE_FUNCTION
        result.failure = library.finish();
        return result;
    }();
    if (reason)
        *reason = loaded.failure;
    return loaded.failure.isNull() ? &loaded.calls : nullptr;
}

} // namespace Orvex
