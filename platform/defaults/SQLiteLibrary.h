#pragma once

#include "runtime/String.h"
#include <sqlite3.h>

namespace Orvex {

// The SQLite calls of the defaults suites and the photo library's index, from libsqlite3 opened at the
// first use (modules/SystemLibrary.h): the processes that keep no settings and no photos never load it.
#define ORVEX_FOR_EACH_SQLITE_FUNCTION(macro)                                                           \
    macro(backup_finish) macro(backup_init) macro(backup_step) macro(bind_blob) macro(bind_double)      \
    macro(bind_int64) macro(bind_null) macro(bind_text) macro(busy_handler) macro(busy_timeout)         \
    macro(changes) macro(clear_bindings) macro(close_v2) macro(column_blob) macro(column_bytes)         \
    macro(column_double) macro(column_int64) macro(column_text) macro(db_config) macro(errmsg)          \
    macro(errstr) macro(exec) macro(extended_result_codes) macro(file_control) macro(finalize)          \
    macro(get_autocommit) macro(open_v2) macro(prepare_v2) macro(prepare_v3) macro(reset)               \
    macro(step) macro(table_column_metadata) macro(wal_checkpoint_v2) macro(wal_hook)

struct SQLiteLibrary {
#define ORVEX_SQLITE_FUNCTION_MEMBER(name) decltype(&::sqlite3_##name) name { nullptr };
    ORVEX_FOR_EACH_SQLITE_FUNCTION(ORVEX_SQLITE_FUNCTION_MEMBER)
#undef ORVEX_SQLITE_FUNCTION_MEMBER

    // The library's calls, loaded at the first call of the process; null, with the reason for people,
    // when it cannot be loaded.
    static const SQLiteLibrary* load(String* reason = nullptr);
};

// The calls, for code that holds a database or a statement (which only a successful load can have made).
inline const SQLiteLibrary& sqlite()
{
    return *SQLiteLibrary::load();
}

} // namespace Orvex
